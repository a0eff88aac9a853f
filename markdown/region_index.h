// Tables a large region builds once, on first use, so that the searches
// repeated by failing attempts take logarithmic time instead of rescanning.
// Each holds an entry per relevant byte only, not per byte of the region.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "markdown/inline.h"

namespace markdown {

inline constexpr std::uint32_t no_position = UINT32_MAX;

// A value that changes only at some positions: the value for a position is
// the one stored for the first listed position at or after it.
struct StepTable {
  bool built = false;
  std::vector<std::uint32_t> at;     // ascending
  std::vector<std::uint32_t> value;  // one per entry of at
  std::size_t hint = 0;              // where the last lookup ended
};

// The first index of `at` holding p or more, searched outward from the hint,
// since lookups mostly move a little at a time.
std::size_t lower_index(const std::vector<std::uint32_t>& at, std::size_t p, std::size_t& hint);

// The value for position p, or no_position past the last entry.
std::uint32_t step_value(StepTable& table, std::size_t p);

struct RegionIndex {
  // Matching positions per kind, ascending; for non_blank, the starts of the
  // blank runs, with their ends beside them.
  std::array<bool, static_cast<std::size_t>(Seek::count)> seek_built{};
  std::array<std::vector<std::uint32_t>, static_cast<std::size_t>(Seek::count)> seek;
  std::array<std::size_t, static_cast<std::size_t>(Seek::count)> seek_hint{};
  std::vector<std::uint32_t> blank_run_end;
  // Maximal backtick runs in order, and a max tree over their lengths.
  bool runs_built = false;
  std::vector<std::uint32_t> run_begin;
  std::vector<std::uint32_t> run_length;
  std::vector<std::uint32_t> run_tree;
  std::size_t run_leaves = 0;
  // At each unescaped parenthesis: the first ')' from there on that closes
  // more than opens after the parenthesis before it.
  StepTable paren_drop;
  // Result of the closing search started at each position, per target slot.
  std::array<StepTable, 6> closing;
  // Memo of the double-delimiter closing search, per delimiter slot.
  std::array<std::unordered_map<std::uint32_t, std::uint32_t>, 6> double_closing;
};

// The table slot of a search target, or -1 for a byte searched directly.
inline int target_slot(char target) {
  switch (target) {
    case '*': return 0;
    case '_': return 1;
    case '~': return 2;
    case ']': return 3;
    case ')': return 4;
    case '|': return 5;
    default: return -1;
  }
}

// Builds the index of a region on first use.
RegionIndex& region_index(Region& region);

}  // namespace markdown
