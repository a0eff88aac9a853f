// The page of a file too large to lay out in sections: its text as written,
// in one uncoloured block, under a line that says so. It is checked and
// written as it is read, a piece at a time, so that memory does not grow
// with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page/page_template.h"

namespace page {

// A page is laid out while doing so takes at most 10 times the file and
// 64 MB of memory. At most, as measured in bench/page (memory.sh), that is a
// cost a byte of source that grows with how much of it is punctuation (the
// syntax tree's nodes and the colours' tokens, escaped), and 1 KB a block
// (sections, ids, items): real Rust costs up to 37 bytes a byte, dense
// tables up to 72, text made of punctuation alone (runs of quotes or "&")
// up to 290. Above plain_page_size no file fits.
struct LayoutCost {
  double punctuation;        // the share of bytes that are ASCII punctuation, up to
  std::uint64_t bytes_per_byte;
};
inline constexpr LayoutCost layout_costs[] = {{0.25, 37}, {0.45, 72}, {1.0, 290}};
inline constexpr std::uint64_t layout_bytes_per_block = 1024;
inline constexpr std::uint64_t layout_budget_per_byte = 10;
inline constexpr std::uint64_t layout_budget = 64u << 20;
inline constexpr std::uint64_t plain_page_size =
    layout_budget / (layout_costs[0].bytes_per_byte - layout_budget_per_byte);

// Whether a text of this size, with `punctuation` bytes of ASCII punctuation,
// in this many blocks, is laid out.
bool fits_layout(std::uint64_t size, std::uint64_t punctuation, std::size_t blocks);

// The bytes of `text` that are ASCII punctuation.
std::uint64_t punctuation_bytes(std::string_view text);

// What a plain page says of itself, and what the run says of it on standard
// error; `blocks` 0 when they were not counted.
std::string plain_page_note(std::uint64_t size, std::size_t blocks);

// The page around the file's text: `head` before it, `tail` after.
struct PlainPage {
  std::string head;
  std::string tail;
};

PlainPage plain_page(const PageInfo& info, const PageAssets& assets, std::string_view note);

// Reads `in` to its end, a piece at a time, and writes it escaped for the
// page to `out` (none when -1) for as long as it is valid UTF-8. 0, or the
// errno of what failed; `bad_line` is the first line that is not valid
// UTF-8, 0 when none.
int copy_escaped(int in, int out, std::size_t& bad_line);

}  // namespace page
