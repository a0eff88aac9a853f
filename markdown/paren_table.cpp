// The paren table of a region: from each parenthesis, the ')' that closes
// more than opens; and the direct count before it.
#include "markdown/region_index.h"

#include "markdown/inline.h"

#include <algorithm>
#include <bit>

#include "common/scan.h"

namespace markdown {
namespace {

namespace scan = common::scan;

// An entry for npos in the paren table's arrays; no position is as large
// (see max_indexed_size).
constexpr std::uint32_t no_paren = UINT32_MAX;

// Parentheses (and with escapes, the backslashes that may escape one), as
// bits, for the up to 64 bytes from p.
template <bool escapes>
std::uint64_t parens_at(std::string_view text, std::size_t p) {
  const scan::Block open = scan::splat('('), close = scan::splat(')'), backslash = scan::splat('\\');
  const char* const data = text.data();
  return scan::mask64_in(data, data + p, data + text.size(), [=](scan::Block v) {
    if constexpr (escapes)
      return (v == open) | (v == close) | (v == backslash);
    else
      return (v == open) | (v == close);
  });
}

// The answer from a parenthesis is the nearest ')' that no '(' between
// matches: right to left, the unmatched ones wait on a stack.
void build_paren_drop(std::string_view text, ParenTable& table, TableArena& arena) {
  const char* const data = text.data();
  // Parentheses stand close together where this table pays: their bytes are
  // taken from a mask of sixty-four at a time. There are as many entries as
  // parentheses, escaped ones too, and one for the end.
  std::size_t room = 1;
  for (std::size_t block = 0; block < text.size(); block += 64)
    room += static_cast<std::size_t>(scan::count_ones(parens_at<false>(text, block)));
  if (room > table.room) {
    for (std::uint32_t* list : {table.at, table.drop, table.unmatched})
      if (list != nullptr) arena.release(list, table.room * sizeof(std::uint32_t));
    // Sizes that double, so a run of regions each a little longer makes few.
    table.room = std::max<std::size_t>(16, std::bit_ceil(room));
    for (std::uint32_t** list : {&table.at, &table.drop, &table.unmatched})
      *list = static_cast<std::uint32_t*>(arena.allocate(table.room * sizeof(std::uint32_t)));
  }
  std::uint32_t* const at = table.at;
  std::uint32_t* const drop = table.drop;
  std::uint32_t* const unmatched = table.unmatched;
  std::size_t count = 0;
  std::size_t resume = 0;  // past the byte a backslash escapes
  for (std::size_t block = 0; block < text.size(); block += 64) {
    for (std::uint64_t bits = parens_at<true>(text, block); bits != 0; bits &= bits - 1) {
      const std::size_t pos = block + static_cast<std::size_t>(std::countr_zero(bits));
      if (pos < resume) continue;
      if (data[pos] == '\\') {
        resume = pos + 2;
        continue;
      }
      at[count++] = static_cast<std::uint32_t>(pos);
    }
  }
  at[count] = static_cast<std::uint32_t>(text.size());
  drop[count] = no_paren;
  table.count = count;
  std::size_t waiting = 0;  // the unmatched ')' on the stack
  for (std::size_t k = count; k-- > 0;) {
    if (data[at[k]] == ')') {
      unmatched[waiting++] = at[k];
    } else if (waiting > 0) {
      --waiting;
    }
    drop[k] = waiting > 0 ? unmatched[waiting - 1] : no_paren;
  }
}

// The first parenthesis at or after p (or the end entry), searched outward
// from the last one found, since lookups mostly move a little at a time.
std::size_t paren_index(ParenTable& table, std::size_t p) {
  const std::uint32_t* const at = table.at;
  std::size_t low = 0;
  std::size_t high = std::min(table.hint, table.count);
  if (at[high] < p) {
    // Beyond the hint: every entry before `low` is below p; the end entry
    // is not.
    low = high + 1;
    std::size_t step = 1;
    while (low + step - 1 < table.count && at[low + step - 1] < p) {
      low += step;
      step *= 2;
    }
    high = std::min(table.count, low + step - 1);
  } else {
    // At or before the hint: at[high] is p or more.
    std::size_t step = 1;
    while (high >= step && at[high - step] >= p) {
      high -= step;
      step *= 2;
    }
    low = high >= step ? high - step + 1 : 0;
  }
  table.hint = static_cast<std::size_t>(std::lower_bound(at + low, at + high, p) - at);
  return table.hint;
}

// How far a destination's depth is counted directly: far enough for most
// addresses written out in full.
constexpr std::size_t paren_look = 4 * near_look;

// Most destinations close within a few bytes: the depth is counted there
// directly, 64 bytes at a time, before any table.
// Linear-time guard: the count stops paren_look bytes on; further on the
// answer is the paren table's. unknown_match when it may lie beyond.
std::size_t near_unbalanced_paren(std::string_view text, std::size_t from) {
  const std::size_t end = std::min(text.size(), from + paren_look);
  std::size_t depth = 0;
  std::uint64_t escaped = 0;  // the first byte of the next block, when a backslash ends this one
  for (std::size_t block = from; block < end; block += 64) {
    std::uint64_t bits = parens_at<true>(text, block) & ~escaped;
    escaped = 0;
    const char* const data = text.data() + block;
    for (; bits != 0; bits &= bits - 1) {
      const auto at = static_cast<std::size_t>(std::countr_zero(bits));
      if (data[at] == '\\') {
        bits &= ~(std::uint64_t{2} << at);  // the escaped byte counts for nothing
        escaped = at == 63 ? 1 : 0;
      } else if (data[at] == '(') {
        ++depth;
      } else if (depth == 0) {
        return block + at;
      } else {
        --depth;
      }
    }
  }
  return end == text.size() ? npos : unknown_match;
}

}  // namespace

void reset(ParenTable& table, TableArena&) {
  table.count = table.hint = 0;
}

namespace {

std::size_t answer_of(ParenTable& table, std::size_t from) {
  const std::uint32_t answer = table.drop[paren_index(table, from)];
  return answer == no_paren ? npos : answer;
}

// The first search of a region, or every one until a look falls short.
[[gnu::noinline]] std::size_t look_or_build_paren_table(Region& region, std::size_t from) {
  if (const std::size_t near = near_unbalanced_paren(region.text, from); near != unknown_match) return near;
  // Linear-time guard: link destinations tried from many '(' that all run to
  // one far ')' are answered from one table of the region.
  RegionIndex& index = region_index(region);
  ParenTable& table = renew(index.paren, index);
  build_paren_drop(region.text, table, *index.arena);
  return answer_of(table, from);
}

}  // namespace

std::size_t find_unbalanced_paren(Region& region, std::size_t from) {
  if (from >= region.text.size()) return npos;
  // Once a look has fallen short and the region's table is built, the
  // table answers at once: the look would cost more.
  if (const RegionIndex* const known = region.index; known != nullptr) {
    if (ParenTable* const table = known->paren; table != nullptr && table->region == known->region)
      return answer_of(*table, from);
  }
  return look_or_build_paren_table(region, from);
}

}  // namespace markdown
