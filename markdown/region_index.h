// Tables a large region builds once, on first use, so that the searches
// repeated by failing attempts take constant time instead of rescanning.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "markdown/inline.h"

namespace markdown {

inline constexpr std::uint32_t no_position = UINT32_MAX;

struct RegionIndex {
  std::array<std::vector<std::uint32_t>, static_cast<std::size_t>(Seek::count)> next;
  // Maximal backtick runs in order, and a max tree over their lengths.
  bool runs_built = false;
  std::vector<std::uint32_t> run_begin;
  std::vector<std::uint32_t> run_length;
  std::vector<std::uint32_t> run_tree;
  std::size_t run_leaves = 0;
  // For each position, the first later position where the count of unescaped
  // '(' minus ')' drops below its value there.
  std::vector<std::uint32_t> paren_drop;
  // Last position of each target, so that a search with none ahead costs
  // nothing; npos - 1 until looked up.
  std::array<std::size_t, 6> last_target{npos - 1, npos - 1, npos - 1, npos - 1, npos - 1, npos - 1};
  // Result of the closing search started at each position, per target slot.
  std::array<std::vector<std::uint32_t>, 6> closing;
  // Memo of the double-delimiter closing search, per delimiter slot.
  std::array<std::vector<std::uint32_t>, 6> double_closing;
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
