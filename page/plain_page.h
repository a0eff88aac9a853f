// The page of a file too large to lay out in sections: its text as written,
// in one uncoloured block, under a line that says so. It is checked and
// written as it is read, a piece at a time, so that memory does not grow
// with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page/code_reading.h"
#include "page/page_template.h"

namespace page {

// A page is laid out while doing so takes at most 10 times the file and
// 64 MB of memory. What it takes, at most, as measured in bench/page
// (memory.sh), beyond the program itself (layout_fixed): a cost a byte (the
// text, its blocks, the lines), a token (colour tokens, items), a block
// (sections, ids, docs) and a token of the pieces whose syntax trees are
// held at once (tree-sitter's nodes, the dearest: up to 264 bytes a token
// in a table of numbers, 110 in real Rust). Real Rust costs 7-8 bytes a
// byte in all, and one piece's tree; a table of numbers in one item is laid
// out up to about 0.85 MB. Above plain_page_size no file is laid out: the time to
// lay it out would grow with it.
struct LayoutFacts {
  std::uint64_t size = 0;
  TokenCounts tokens;
  std::size_t blocks = 0;
};
inline constexpr std::uint64_t layout_bytes_per_byte = 2;
inline constexpr std::uint64_t layout_bytes_per_token = 16;
inline constexpr std::uint64_t layout_bytes_per_block = 1024;
inline constexpr std::uint64_t layout_bytes_per_tree_token = 280;
inline constexpr std::uint64_t layout_fixed = 10u << 20;
inline constexpr std::uint64_t layout_budget_per_byte = 10;
inline constexpr std::uint64_t layout_budget = 64u << 20;
inline constexpr std::uint64_t plain_page_size = 8u << 20;

// The memory a page takes while it is laid out, at most, beyond what the
// run holds anyway (the program, a site's tables).
std::uint64_t layout_cost(const LayoutFacts& facts);

// The same without its syntax trees: what rendering it from the tokens kept
// takes.
std::uint64_t render_cost(const LayoutFacts& facts);

// What a worker reserves of the site's memory budget (memory_budget.h) to
// lay the page out: its trees at what they take in real Rust (110 bytes a
// token measured), not at the dearest, so that workers do not wait on each
// other for tables of numbers that few files are.
inline constexpr std::uint64_t layout_bytes_per_code_tree_token = 120;
std::uint64_t reserved_cost(const LayoutFacts& facts);

// Whether the page is laid out.
bool fits_layout(const LayoutFacts& facts);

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
