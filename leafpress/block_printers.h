// Turns one finished block into one HTML fragment on standard output:
// documentation through the Markdown renderer inside a div, code escaped
// inside a pre. Each fragment goes out with a single write.
#pragma once

#include <string>
#include <string_view>

namespace leafpress {

inline constexpr std::string_view doc_class = "docs";
inline constexpr std::string_view module_doc_class = "docs module";

inline constexpr std::string_view invalid_html_message =
    "rendered documentation is not valid UTF-8";

// Storage the printers reuse from block to block so that a run does not
// allocate per block; no content survives a call.
struct PrintBuffers {
  std::string html;      // the renderer's output for one block
  std::string fragment;  // one whole fragment
};

// Renders the block with its trailing whitespace removed. Returns false, and
// writes nothing, when the rendered HTML is not valid UTF-8.
[[nodiscard]] bool print_doc_block(std::string_view text, bool module, PrintBuffers& buffers);

// Writes "<div class=...>", the HTML as it is, "</div>\n"; false, and nothing
// written, when the HTML is not valid UTF-8.
[[nodiscard]] bool write_doc_fragment(std::string_view html, bool module, PrintBuffers& buffers);

// Prints the block with its trailing whitespace removed and only "<" and ">"
// escaped.
void print_code_block(std::string_view text, PrintBuffers& buffers);

// Appends text with "<" and ">" replaced by their entities.
void append_escaped_code(std::string_view text, std::string& out);

}  // namespace leafpress
