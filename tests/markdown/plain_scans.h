// The renderer's searches written as plain scans of the text, with no tables:
// the oracle the tables are held against. Slow on purpose; tests only.
#pragma once

#include <cstddef>
#include <string_view>

#include "markdown/region_index.h"

namespace plain_scans {

// The closing-delimiter search for target from `from`.
std::size_t closing(std::string_view text, char target, std::size_t from);
// The closing pair of a double delimiter c.
std::size_t double_closing(std::string_view text, char c, std::size_t from);
// The first match of kind at or after from and before limit.
std::size_t seek(std::string_view text, markdown::Seek kind, std::size_t from, std::size_t limit);
// The first place from `from` on where n backticks stand in a row.
std::size_t backtick_run(std::string_view text, std::size_t from, std::size_t n);
// The first ')' from `from` on that closes more than opens, escapes skipped.
std::size_t unbalanced_paren(std::string_view text, std::size_t from);

}  // namespace plain_scans
