// The code column of a page: the lines of a code block as they stand in the
// file, coloured by the tokens of the file's syntax tree and with names
// linked to their definitions, beside a column of their numbers, each a link
// to itself (id "L42").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "page/highlight.h"

namespace page {

// Where each line of a text starts (byte offsets), and one past the end.
std::vector<std::uint32_t> line_starts(std::string_view text);

// Takes the page made so far (writes it out and clears it) once it holds
// page_piece bytes, so that a long page is never held whole.
using PageFlush = std::function<void(std::string& out)>;
inline constexpr std::size_t page_piece = 256u << 10;

// Colour tokens that come a run at a time, as the lines go by: `window`
// holds those still needed, `more` appends the next run (false at the end).
struct TokenFeed {
  std::vector<CodeToken> window;
  std::function<bool(std::vector<CodeToken>&)> more;
  bool ended = false;
};

struct CodeLines {
  std::string_view source;                    // the whole file
  const std::vector<std::uint32_t>* starts;   // line_starts(source)
  const std::vector<CodeToken>* tokens;       // empty: no colours; a feed's window when fed
  const NameLinker* linker;                   // null: no links
  std::size_t next_token = 0;                 // moves on as blocks go by, in order
  std::size_t line_offset = 0;                // source line n is line n - line_offset of the text
  const PageFlush* flush = nullptr;           // none: the lines stay in `out`
  TokenFeed* feed = nullptr;                  // none: `tokens` holds them all
};

// A block of more lines than this is written in parts of this many lines
// (the stylesheet's .part; as many as a chunk of sections holds).
inline constexpr std::size_t part_lines = 400;

// Appends lines first..last (1-based, inclusive) of the source as
// <div class="lines">(one <a> a line)</div><pre class="code"><code>...</code></pre>,
// each in parts for a long block, the last line cut to last_length
// bytes (a block's trailing white space is not shown). Item anchors for
// lines of the block go just before the line's text: (line, id) pairs,
// sorted by line.
void append_code_lines(CodeLines& code, std::size_t first, std::size_t last, std::size_t last_length,
                       const std::vector<std::pair<std::size_t, std::string>>& anchors, std::string& out);

}  // namespace page
