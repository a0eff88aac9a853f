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

// Files larger than this get a plain page.
inline constexpr std::uint64_t plain_page_size = 16u << 20;

// What a plain page says of itself, and what the run says of it on
// standard error.
std::string plain_page_note(std::uint64_t size);

// The page around the file's text: `head` before it, `tail` after.
struct PlainPage {
  std::string head;
  std::string tail;
};

PlainPage plain_page(const PageInfo& info, const PageAssets& assets, std::uint64_t size);

// Reads `in` to its end, a piece at a time, and writes it escaped for the
// page to `out` (none when -1) for as long as it is valid UTF-8. 0, or the
// errno of what failed; `bad_line` is the first line that is not valid
// UTF-8, 0 when none.
int copy_escaped(int in, int out, std::size_t& bad_line);

}  // namespace page
