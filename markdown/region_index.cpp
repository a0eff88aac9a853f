#include "markdown/region_index.h"

#include "markdown/inline.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "common/scan.h"

namespace markdown {
namespace {

namespace scan = common::scan;

// How far a search looks directly before it turns to the tables.
constexpr std::size_t near_look = 64;

constexpr bool skips_escapes(Seek kind) {
  switch (kind) {
    case Seek::single_quote:
    case Seek::double_quote:
    case Seek::unescaped_paren:
    case Seek::angle_stop: return true;
    default: return false;
  }
}

// The bits set in a block's mask. The baseline x86-64 has no instruction for
// it, and std::popcount calls out; this is a few shifts and a multiply.
int count_ones(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// The bytes of the 64 from `start` on (fewer at the text's end) that the
// predicate picks.
template <class Pred>
std::uint64_t block_mask(std::string_view text, std::size_t start, Pred pred) {
  const std::size_t left = text.size() - start;
  return left >= 64 ? scan::mask64(text.data() + start, pred) : scan::mask64_tail(text.data() + start, left, pred);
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
    table.before.push_back(table.count);
    table.count += static_cast<std::size_t>(count_ones(bits));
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

// The answer from a parenthesis is the nearest ')' that no '(' between
// matches: right to left, the unmatched ones wait on a stack.
void build_paren_drop(std::string_view text, ParenTable& table) {
  PositionList& parens = table.at;
  const char* const data = text.data();
  const char* const end = data + text.size();
  // Parentheses stand close together where this table pays: their bytes are
  // taken from a mask of sixty-four at a time.
  const scan::Block open = scan::splat('('), close = scan::splat(')'), backslash = scan::splat('\\');
  const auto wanted = [=](scan::Block v) { return (v == open) | (v == close) | (v == backslash); };
  std::size_t resume = 0;  // past the byte a backslash escapes
  for (const char* block = data; block < end; block += 64) {
    const auto left = static_cast<std::size_t>(end - block);
    std::uint64_t bits = left >= 64 ? scan::mask64(block, wanted) : scan::mask64_tail(block, left, wanted);
    for (; bits != 0; bits &= bits - 1) {
      const auto at = static_cast<std::size_t>(block - data) + static_cast<std::size_t>(std::countr_zero(bits));
      if (at < resume) continue;
      if (data[at] == '\\') {
        resume = at + 2;
        continue;
      }
      parens.push_back(at);
    }
  }
  const std::size_t count = parens.size();
  PositionList& unmatched = table.unmatched;
  unmatched.clear();
  table.drop.resize(count + 1, npos);
  for (std::size_t k = count; k-- > 0;) {
    if (text[parens[k]] == ')') {
      unmatched.push_back(parens[k]);
    } else if (!unmatched.empty()) {
      unmatched.pop_back();
    }
    table.drop.set(k, unmatched.empty() ? npos : unmatched.back());
  }
  parens.push_back(text.size());
}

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

void reset(BacktickRuns& runs, TableArena& arena) {
  for (PositionList* list : {&runs.begin, &runs.length, &runs.tree}) list->restart(arena);
  runs.leaves = runs.in_tree = 0;
  runs.base = runs.scanned = npos;
}

// Linear-time guard: as a seek table (see seek_in), the runs start at the
// region's first search, from the start of the run it falls in, and once
// more from the front when a search goes back before them.
void start_runs_at(std::string_view text, BacktickRuns& runs, std::size_t p) {
  while (p > 0 && text[p - 1] == '`') --p;
  for (PositionList* list : {&runs.begin, &runs.length, &runs.tree}) list->clear();
  runs.leaves = runs.in_tree = 0;
  runs.base = runs.scanned = p;
}

void reset(ClosingTable& table, TableArena& arena) {
  for (PositionList* list : {&table.answer, &table.double_answer}) list->restart(arena);
}

void reset(ParenTable& table, TableArena& arena) {
  for (PositionList* list : {&table.at, &table.drop, &table.unmatched}) list->restart(arena);
  table.hint = 0;
}

template <class Table>
Table& make_fresh(Table*& slot, RegionIndex& index) {
  if (slot == nullptr) slot = new (index.arena->allocate(sizeof(Table))) Table{};
  reset(*slot, *index.arena);
  slot->region = index.region;
  return *slot;
}

// Takes the runs found since the tree was last used into it.
void update_tree(BacktickRuns& runs) {
  PositionList& tree = runs.tree;
  const std::size_t count = runs.length.size();
  if (count > runs.leaves) {
    // More leaves: the tree is built again, once per doubling.
    runs.leaves = std::max<std::size_t>(4, std::bit_ceil(count));
    tree.assign(2 * runs.leaves, 0);
    for (std::size_t k = 0; k < count; ++k) tree.set(runs.leaves + k, runs.length[k]);
    for (std::size_t node = runs.leaves; node-- > 1;) tree.set(node, std::max(tree[2 * node], tree[2 * node + 1]));
  } else {
    for (std::size_t k = runs.in_tree; k < count; ++k) {
      const std::size_t length = runs.length[k];
      tree.set(k + runs.leaves, length);
      for (std::size_t node = (k + runs.leaves) / 2; node >= 1 && tree[node] < length; node /= 2) tree.set(node, length);
    }
  }
  runs.in_tree = count;
}

// Finds the next run; false when there is none.
bool scan_run(std::string_view text, BacktickRuns& runs) {
  const char* const data = text.data();
  const char* const end = data + text.size();
  const char* p = scan::find_byte(data + runs.scanned, end, '`');
  if (p == end) {
    runs.scanned = text.size();
    return false;
  }
  const char* const run = p;
  while (p != end && *p == '`') ++p;
  runs.begin.push_back(static_cast<std::size_t>(run - data));
  runs.length.push_back(static_cast<std::size_t>(p - run));
  runs.scanned = static_cast<std::size_t>(p - data);
  return true;
}

// The first known run at index `first` or later whose length is at least n.
std::size_t first_long_run(const BacktickRuns& runs, std::size_t first, std::size_t n) {
  if (first >= runs.length.size()) return npos;
  const auto& tree = runs.tree;
  std::size_t node = first + runs.leaves;
  if (tree[node] >= n) return first;
  // Climb until a right sibling holds a long enough run, then descend to it.
  while (node > 1) {
    if ((node & 1) == 0 && tree[node + 1] >= n) {
      ++node;
      while (node < runs.leaves) {
        node *= 2;
        if (tree[node] < n) ++node;
      }
      return node - runs.leaves;
    }
    node /= 2;
  }
  return npos;
}

}  // namespace

void reset(SeekTable& table, TableArena& arena) {
  table.bits.restart(arena);
  table.before.restart(arena);
  table.next.restart(arena);
  table.base = npos;
}

RegionIndex& first_region_index(Region& region) {
  RegionIndex*& slot = region.doc.region_index[static_cast<std::size_t>(region.depth)];
  if (slot == nullptr) {
    slot = new (region.doc.tables.allocate(sizeof(RegionIndex))) RegionIndex{};
    slot->arena = &region.doc.tables;
    slot->chain.restart(region.doc.tables);
    slot->double_chain.restart(region.doc.tables);
  }
  RegionIndex& index = *slot;
  ++index.region;
  index.label_begin = index.label_end = npos;
  index.label_definition = nullptr;
  index.title_close = index.title_last = npos;
  region.index = &index;
  return index;
}

SeekTable& renew(SeekTable*& slot, RegionIndex& index) { return make_fresh(slot, index); }
BacktickRuns& renew(BacktickRuns*& slot, RegionIndex& index) { return make_fresh(slot, index); }
ClosingTable& renew(ClosingTable*& slot, RegionIndex& index) { return make_fresh(slot, index); }
ParenTable& renew(ParenTable*& slot, RegionIndex& index) { return make_fresh(slot, index); }

std::size_t lower_index(const PositionList& at, std::size_t p, std::size_t& hint) {
  // Position lists hold no npos: their entries compare as they stand.
  const PositionList::Entry* const entries = at.begin();
  const std::size_t size = at.size();
  // Searches from before every match, as from each opener of a nested run to
  // its one far closer, are answered by the first at once.
  if (size > 0 && entries[0] >= p) return hint = 0;
  // Mostly the answer is the hint or the entry after it.
  if (hint < size && entries[hint] >= p && entries[hint - 1] < p) return hint;
  if (hint + 1 < size && entries[hint] < p && entries[hint + 1] >= p) return ++hint;
  std::size_t low = 0;
  std::size_t high = std::min(hint, size);
  if (high < size && entries[high] < p) {
    // Beyond the hint: everything before `low` is below p.
    low = high + 1;
    std::size_t step = 1;
    while (low + step - 1 < size && entries[low + step - 1] < p) {
      low += step;
      step *= 2;
    }
    high = std::min(size, low + step - 1);
  } else {
    // At or before the hint: the answer is at most `high`.
    std::size_t step = 1;
    while (high >= step && entries[high - step] >= p) {
      high -= step;
      step *= 2;
    }
    low = high >= step ? high - step + 1 : 0;
  }
  hint = static_cast<std::size_t>(std::lower_bound(entries + low, entries + high, p) - entries);
  return hint;
}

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
  return table.before[block] + static_cast<std::size_t>(count_ones(table.bits[block] & below));
}

std::size_t first_run_of(std::string_view text, BacktickRuns& runs, std::size_t from, std::size_t n) {
  // Most spans close within a few bytes: those runs are counted directly,
  // recording nothing, from a place no run goes on through.
  // Linear-time guard: the count stops a bounded way ahead; further on the
  // runs are looked up.
  if (from < text.size() && (from == 0 || text[from - 1] != '`' || text[from] != '`')) {
    const std::size_t end = std::min(text.size(), from + near_look);
    std::size_t i = from;
    for (;;) {
      while (i < end && text[i] != '`') ++i;
      if (i >= end) break;
      const std::size_t start = i;
      while (i < end && text[i] == '`') ++i;
      if (i >= end && end < text.size()) break;  // the run may go on
      if (i - start >= n) return start;
    }
    if (i >= text.size()) return npos;
  }
  if (from < runs.base) [[unlikely]]
    start_runs_at(text, runs, runs.base == npos ? from : 0);
  // The tree serves searches over runs already found; most searches go on
  // past them at once.
  if (!runs.begin.empty() && runs.begin.back() >= from) {
    const auto first =
        static_cast<std::size_t>(std::lower_bound(runs.begin.begin(), runs.begin.end(), from) - runs.begin.begin());
    update_tree(runs);
    if (const std::size_t run = first_long_run(runs, first, n); run != npos) return runs.begin[run];
  }
  while (scan_run(text, runs))
    if (runs.begin.back() >= from && runs.length.back() >= n) return runs.begin.back();
  return npos;
}

std::size_t rest_of_run(std::string_view text, BacktickRuns& runs, std::size_t pos) {
  // Linear-time guard: a run is counted directly only a bounded way; a
  // longer one is looked up.
  {
    const std::size_t end = std::min(text.size(), pos + near_look);
    std::size_t i = pos;
    while (i < end && text[i] == '`') ++i;
    if (i < end || i == text.size()) return i - pos;
  }
  if (pos < runs.base) [[unlikely]]
    start_runs_at(text, runs, runs.base == npos ? pos : 0);
  while (runs.scanned <= pos && scan_run(text, runs)) {}
  // Mostly the run just found.
  if (runs.begin.back() <= pos) return runs.begin.back() + runs.length.back() - pos;
  const auto after = std::upper_bound(runs.begin.begin(), runs.begin.end(), pos);
  const auto run = static_cast<std::size_t>(after - runs.begin.begin()) - 1;
  return runs.begin[run] + runs.length[run] - pos;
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

// Linear-time guard: a code span attempt at each backtick of a long run, and
// each closing search into one, looks its run up instead of counting it.
std::size_t find_backtick_run(Region& region, std::size_t from, std::size_t n) {
  RegionIndex& index = region_index(region);
  return first_run_of(region.text, fresh(index.runs, index), from, n);
}

std::size_t backticks_from(Region& region, std::size_t pos) {
  RegionIndex& index = region_index(region);
  return rest_of_run(region.text, fresh(index.runs, index), pos);
}

std::size_t find_unbalanced_paren(Region& region, std::size_t from) {
  if (from >= region.text.size()) return npos;
  // Linear-time guard: link destinations tried from many '(' that all run to
  // one far ')' are answered from one table of the region.
  RegionIndex& index = region_index(region);
  ParenTable* const known = index.paren;
  if (known == nullptr || known->region != index.region) build_paren_drop(region.text, renew(index.paren, index));
  ParenTable& table = *index.paren;
  return table.drop[lower_index(table.at, from, table.hint)];
}

}  // namespace markdown
