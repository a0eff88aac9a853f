// Turns one finished block into one HTML fragment on the output:
// documentation through the Markdown renderer inside a div, code escaped
// inside a pre. Each fragment goes out with a single write.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/growable_text.h"
#include "common/output.h"
#include "leafpress/classify.h"

namespace leafpress {

inline constexpr std::string_view doc_class = "docs";
inline constexpr std::string_view module_doc_class = "docs module";

inline constexpr std::string_view invalid_html_message =
    "rendered documentation is not valid UTF-8";

// A code fragment built where it is written from: the opening tag, then the
// block's text escaped as it is gathered, so that no copy of the block is
// kept besides it. Storage is reused from block to block.
class CodeFragment {
 public:
  CodeFragment();

  // Appends text with "<" and ">" replaced by their entities.
  void append_escaped(std::string_view text);
  // The same, then "\n".
  void append_escaped_line(std::string_view text);
  // The escaped text so far.
  std::string_view text() const { return {data_.get() + open_tag_size, size_ - open_tag_size}; }
  // Drops the text, keeping the opening tag.
  void clear() { size_ = open_tag_size; }
  // Writes the fragment, the text's trailing whitespace removed, and clears it.
  // Escaping never makes or removes whitespace, so trimming here is trimming
  // the block.
  void print(common::Output& output);

 private:
  static constexpr std::size_t open_tag_size = 18;  // <pre class="code">
  char* room(std::size_t bytes);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Storage the printers reuse from block to block so that a run does not
// allocate per block; no content survives a print.
struct PrintBuffers {
  CodeFragment code;
  std::string fragment;  // one whole documentation fragment
};

// Renders the block with its trailing whitespace removed. Returns false, and
// writes nothing, when the rendered HTML is not valid UTF-8.
[[nodiscard]] bool print_doc_block(std::string_view text, bool module, PrintBuffers& buffers, common::Output& output);

// The same for a text that the caller gives up: it is rendered in its own
// storage, not copied, and left empty.
[[nodiscard]] bool print_owned_doc_block(common::GrowableText& text, bool module, PrintBuffers& buffers,
                                        common::Output& output);

// Prints the block with its trailing whitespace removed and only "<" and ">"
// escaped.
void print_code_block(std::string_view text, PrintBuffers& buffers, common::Output& output);

// The accumulator's sink in leafpress: code is escaped into its fragment as it
// comes, documentation is gathered for the renderer, and each finished block
// is printed as one fragment.
struct BlockPrinter {
  static constexpr bool shows_source = false;
  explicit BlockPrinter(common::Output& out) : output(out) {}

  void append_code(std::string_view text) { buffers.code.append_escaped(text); }
  void append_code_line(std::string_view text) { buffers.code.append_escaped_line(text); }
  void append_doc(std::string_view text) { doc_text += text; }
  // False, with nothing written, when the rendered HTML is not valid UTF-8.
  [[nodiscard]] bool finish_block(LineKind kind, bool module, std::size_t /*first_line*/) {
    if (kind == LineKind::Doc) return print_owned_doc_block(doc_text, module, buffers, output);
    buffers.code.print(output);
    return true;
  }

  common::Output& output;
  PrintBuffers buffers;
  common::GrowableText doc_text;
};

}  // namespace leafpress
