// The seek tables: a bit per byte of a region, by blocks of 64, for each kind
// of search, filled as far as the searches need; and the look ahead before them.
#include "markdown/region_index.h"

#include "markdown/inline.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/scan.h"

namespace markdown {
namespace {

namespace scan = common::scan;

constexpr bool skips_escapes(Seek kind) {
  switch (kind) {
    case Seek::single_quote:
    case Seek::double_quote:
    case Seek::unescaped_paren:
    case Seek::angle_stop: return true;
    default: return false;
  }
}

// The bytes of the 64 from `start` on (fewer at the text's end) that the
// predicate picks.
template <class Pred>
std::uint64_t block_mask(std::string_view text, std::size_t start, Pred pred) {
  return scan::mask64_in(text.data(), text.data() + start, text.data() + text.size(), pred);
}

// The candidates that no backslash before escapes. `escaped` says the
// block's first byte is escaped, and becomes whether the next block's is.
std::uint64_t drop_escaped(std::uint64_t candidates, std::uint64_t backslashes, bool& escaped) {
  std::uint64_t gone = escaped ? 1 : 0;
  escaped = false;
  for (std::uint64_t rest = backslashes & ~gone; rest != 0; rest &= rest - 1) {
    const int i = std::countr_zero(rest);
    if (i == 63) {
      escaped = true;
      break;
    }
    const std::uint64_t after = std::uint64_t{2} << i;
    gone |= after;
    rest &= ~after;
  }
  return candidates & ~gone;
}

// The bytes among which the kind's matches are: for non_blank every byte
// but a blank, for comment_end the '-' that may start "-->", for
// quote_after_blank the quotes that may follow a blank; escapes aside.
template <Seek kind>
auto candidates() {
  const scan::Block space = scan::splat(' '), line_feed = scan::splat('\n');
  if constexpr (kind == Seek::non_blank) {
    return [=](scan::Block v) { return ~((v == space) | (v == line_feed)); };
  } else if constexpr (kind == Seek::comment_end) {
    return [](scan::Block v) { return v == scan::splat('-'); };
  } else if constexpr (kind == Seek::quote_after_blank) {
    const scan::Block apostrophe = scan::splat('\''), quote = scan::splat('"');
    return [=](scan::Block v) { return (v == apostrophe) | (v == quote); };
  } else if constexpr (kind == Seek::closing_event) {
    const scan::Block backslash = scan::splat('\\'), backtick = scan::splat('`'), bracket = scan::splat('[');
    return [=](scan::Block v) { return (v == backslash) | (v == backtick) | (v == bracket); };
  } else if constexpr (kind == Seek::angle_stop) {
    const scan::Block angle = scan::splat('>'), apostrophe = scan::splat('\''), quote = scan::splat('"');
    return [=](scan::Block v) {
      return (v == angle) | (v == apostrophe) | (v == quote) | (v == space) | (v == line_feed);
    };
  } else {
    const scan::Block wanted = scan::splat(byte_of(kind));
    return [=](scan::Block v) { return v == wanted; };
  }
}

// Whether the candidate at i is a match, escapes aside.
template <Seek kind>
bool keeps(std::string_view text, std::size_t i) {
  if constexpr (kind == Seek::comment_end) return text.substr(i, 3) == "-->";
  if constexpr (kind == Seek::quote_after_blank) return i > 0 && is_blank_byte(text[i - 1]);
  return true;
}

// The matches of the kind in the block from `start`, bytes below `low`
// (from the block's start) not taken; made for each kind, so that its tests
// fold away.
template <Seek kind>
std::uint64_t matches_in_block(std::string_view text, std::size_t start, std::size_t low, bool& escaped) {
  const std::size_t left = text.size() - start;
  const std::uint64_t taken = (left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1) & ~std::uint64_t{0} << low;
  std::uint64_t bits = block_mask(text, start, candidates<kind>()) & taken;
  if constexpr (kind == Seek::quote_after_blank) {
    if (bits == 0) return 0;
    const scan::Block space = scan::splat(' '), line_feed = scan::splat('\n');
    const std::uint64_t blank = block_mask(text, start, [=](scan::Block v) { return (v == space) | (v == line_feed); });
    const std::uint64_t before = start > 0 && is_blank_byte(text[start - 1]) ? 1 : 0;
    return bits & (blank << 1 | before);
  } else if constexpr (kind == Seek::comment_end) {
    for (std::uint64_t rest = bits; rest != 0; rest &= rest - 1)
      if (!keeps<kind>(text, start + static_cast<std::size_t>(std::countr_zero(rest)))) bits &= ~(rest & -rest);
    return bits;
  } else if constexpr (skips_escapes(kind)) {
    const scan::Block backslash = scan::splat('\\');
    return drop_escaped(bits, block_mask(text, start, [=](scan::Block v) { return v == backslash; }) & taken, escaped);
  } else {
    return bits;
  }
}

// The first match within a short look from `from`, npos when the text ends
// first, else unknown_match; nothing is recorded. Most matches are near, so
// the look goes sixteen bytes at a time.
template <Seek kind>
std::size_t look_near(std::string_view text, std::size_t from) {
  const char* const data = text.data();
  const char* const end = data + std::min(text.size(), from + near_look);
  const auto wanted = candidates<kind>();
  const scan::Block backslash = scan::splat('\\');
  for (const char* p = data + from; p < end; ++p) {
    if constexpr (skips_escapes(kind))
      p = scan::find_first(p, end, [=](scan::Block v) { return wanted(v) | (v == backslash); });
    else
      p = scan::find_first(p, end, wanted);
    if (p == end) break;
    if (skips_escapes(kind) && *p == '\\') {
      ++p;  // and the byte it escapes
      continue;
    }
    if (keeps<kind>(text, static_cast<std::size_t>(p - data))) return static_cast<std::size_t>(p - data);
  }
  return end == data + text.size() ? npos : unknown_match;
}

// The kinds whose matches are counted, for match_index: the closing search's
// memos are kept by a match's place. The others keep no counts, a quarter of
// what their tables would touch.
constexpr bool counts_matches(Seek kind) {
  if (kind == Seek::closing_event) return true;
  for (const ClosingTarget t : closing_targets)
    if (seek_of(t) == kind) return true;
  return false;
}

// Fills the table's blocks on to block `last`, and with `next_known` until
// the first match at or after its start is known too.
template <Seek kind>
void fill(std::string_view text, SeekTable& table, std::size_t last, bool next_known) {
  const std::size_t blocks = (text.size() + 63) / 64;
  while (table.filled <= last || (next_known && table.first + table.next.size() <= last)) {
    const std::size_t block = table.filled;
    const std::size_t low = block == table.first ? table.base % 64 : 0;
    const std::uint64_t bits = matches_in_block<kind>(text, block * 64, low, table.escaped);
    table.bits.push_back(bits);
    if constexpr (counts_matches(kind)) {
      table.before.push_back(table.count);
      table.count += static_cast<std::size_t>(scan::count_ones(bits));
    }
    ++table.filled;
    // The blocks waiting for a match take this one's first.
    if (bits != 0) {
      const std::size_t match = block * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      while (table.first + table.next.size() < table.filled) table.next.push_back(match);
    } else if (table.filled == blocks) {
      while (table.first + table.next.size() < table.filled) table.next.push_back(npos);
    }
  }
}

template <std::size_t... kind>
constexpr auto make_near_looks(std::index_sequence<kind...>) {
  return std::array{&look_near<static_cast<Seek>(kind)>...};
}
constexpr auto near_looks = make_near_looks(std::make_index_sequence<static_cast<std::size_t>(Seek::count)>());

template <std::size_t... kind>
constexpr auto make_fillers(std::index_sequence<kind...>) {
  return std::array{&fill<static_cast<Seek>(kind)>...};
}
constexpr auto fillers = make_fillers(std::make_index_sequence<static_cast<std::size_t>(Seek::count)>());

// A region's table starts at its first search; one from further back starts
// it again from the region's start.
void start_at(SeekTable& table, std::size_t p) {
  table.bits.clear();
  table.before.clear();
  table.next.clear();
  table.base = p;
  table.first = table.filled = p / 64;
  table.count = 0;
  table.escaped = false;
}

}  // namespace

std::size_t seek_on(std::string_view text, Seek kind, SeekTable& table, std::size_t from) {
  if (from >= text.size()) return npos;
  // Most searches for a non-blank byte start at one.
  if (kind == Seek::non_blank && !is_blank_byte(text[from])) return from;
  // Linear-time guard: a table starts where its region's first search does,
  // so a search late in a region scans nothing before it; a search from
  // further back starts the table again from the region's start, which
  // happens once, so each table scans its region at most twice.
  if (from < table.base) [[unlikely]]
    start_at(table, table.base == npos ? from : 0);
  const auto filler = fillers[static_cast<std::size_t>(kind)];
  const std::size_t block = from / 64;
  if (block >= table.filled) filler(text, table, block, false);
  const std::uint64_t bits = table.bits[block - table.first] & (~std::uint64_t{0} << (from % 64));
  if (bits != 0) return block * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  const std::size_t after = block + 1;
  if (after * 64 >= text.size()) return npos;
  if (after >= table.first + table.next.size()) filler(text, table, after, true);
  return table.next[after - table.first];
}

std::size_t match_index(const SeekTable& table, std::size_t match) {
  const std::size_t block = match / 64 - table.first;
  const std::uint64_t below = (std::uint64_t{1} << (match % 64)) - 1;
  return table.before[block] + static_cast<std::size_t>(scan::count_ones(table.bits[block] & below));
}

std::size_t seek_ahead(Region& region, Seek kind, std::size_t from, std::size_t limit) {
  // Most searches end within a few bytes, or at a limit close by, before
  // any table is needed.
  // Linear-time guard: the look is bounded, so searches from many starts
  // cost a constant each before the table takes over.
  const std::size_t near = near_looks[static_cast<std::size_t>(kind)](region.text, from);
  if (near != unknown_match) return near;
  if (limit - from <= near_look) return npos;
  return seek_on(region.text, kind, seek_table(region, kind), from);
}

}  // namespace markdown
