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

// An entry for npos in the paren table's arrays; no position is as large
// (see max_indexed_size).
constexpr std::uint32_t no_paren = UINT32_MAX;

// The answer from a parenthesis is the nearest ')' that no '(' between
// matches: right to left, the unmatched ones wait on a stack.
void build_paren_drop(std::string_view text, ParenTable& table, TableArena& arena) {
  const char* const data = text.data();
  const char* const end = data + text.size();
  // Parentheses stand close together where this table pays: their bytes are
  // taken from a mask of sixty-four at a time.
  const scan::Block open = scan::splat('('), close = scan::splat(')'), backslash = scan::splat('\\');
  const auto parens = [=](scan::Block v) { return (v == open) | (v == close); };
  const auto wanted = [=](scan::Block v) { return (v == open) | (v == close) | (v == backslash); };
  const auto mask = [&](const char* block, auto pred) {
    const auto left = static_cast<std::size_t>(end - block);
    return left >= 64 ? scan::mask64(block, pred) : scan::mask64_tail(block, left, pred);
  };
  // As many entries as parentheses, escaped ones too, and one for the end.
  std::size_t room = 1;
  for (const char* block = data; block < end; block += 64)
    room += static_cast<std::size_t>(std::popcount(mask(block, parens)));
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
  for (const char* block = data; block < end; block += 64) {
    for (std::uint64_t bits = mask(block, wanted); bits != 0; bits &= bits - 1) {
      const auto pos = static_cast<std::size_t>(block - data) + static_cast<std::size_t>(std::countr_zero(bits));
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

void reset(ParenTable& table, TableArena&) {
  table.count = table.hint = 0;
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
  // Runs this table meets can be long: their ends are found sixteen bytes at
  // a time.
  const scan::Block backtick = scan::splat('`');
  p = scan::find_first(p + 1, end, [=](scan::Block v) { return ~(v == backtick); });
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

// What a look answers when the answer lies beyond it.
constexpr std::size_t unsure = npos - 1;
static_assert(near_look <= 64, "a look keeps its bytes as the bits of one word");

std::size_t first_bit(std::uint64_t bits) { return static_cast<std::size_t>(std::countr_zero(bits)); }

// Bit i set when text[p + i] is a backtick, for the up to sixteen bytes
// from p, p inside the text; the bits past the text are clear.
[[gnu::always_inline]] inline std::uint64_t backticks_at(std::string_view text, std::size_t p) {
  const scan::Block backtick = scan::splat('`');
  const char* const data = text.data();
  const std::size_t left = text.size() - p;
  if (left >= 16) return scan::top_bits(scan::load(data + p) == backtick);
  // The text's last sixteen bytes, where it has them, less those before p.
  if (text.size() >= 16) return scan::top_bits(scan::load(data + text.size() - 16) == backtick) >> (16 - left);
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < left; ++i) bits |= std::uint64_t{data[p + i] == '`'} << i;
  return bits;
}

// The bits that start n or more set bits in a row (within the 64).
std::uint64_t runs_at_least(std::uint64_t bits, std::size_t n) {
  if (n > 64) return 0;
  // Each step doubles the length the bits stand for, until it is n.
  for (std::size_t have = 1; have < n && bits != 0;) {
    const std::size_t step = std::min(have, n - have);
    bits &= bits >> step;
    have += step;
  }
  return bits;
}

// Most spans close within a few bytes: those runs are counted directly,
// recording nothing, from a place no run goes on through (the tables know
// only whole runs).
// Linear-time guard: the look stops near_look bytes ahead; further on the
// runs are looked up. Unsure when the answer may lie beyond.
std::size_t near_run_of(std::string_view text, std::size_t from, std::size_t n) {
  if (from >= text.size()) return npos;
  if (from > 0 && text[from - 1] == '`' && text[from] == '`') return unsure;
  const std::size_t width = std::min(near_look, text.size() - from);
  std::uint64_t bits = 0;
  // Sixteen bytes at a time, as far as the answer needs: bits yet to come
  // cannot start a run before one already n long.
  for (std::size_t known = 0; known < width; known += 16) {
    bits |= backticks_at(text, from + known) << known;
    if (const std::uint64_t starts = runs_at_least(bits, n)) return from + first_bit(starts);
  }
  return width == text.size() - from ? npos : unsure;
}

std::size_t far_run_of(std::string_view text, BacktickRuns& runs, std::size_t from, std::size_t n) {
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

// Linear-time guard: a run is counted directly only near_look bytes; a
// longer one is looked up.
std::size_t near_rest_of_run(std::string_view text, std::size_t pos) {
  const std::size_t width = std::min(near_look, text.size() - pos);
  for (std::size_t known = 0; known < width; known += 16) {
    const auto count = static_cast<std::size_t>(std::countr_one(backticks_at(text, pos + known)));
    if (count < 16) return known + count;
  }
  return width == text.size() - pos ? width : unsure;
}

std::size_t far_rest_of_run(std::string_view text, BacktickRuns& runs, std::size_t pos) {
  if (pos < runs.base) [[unlikely]]
    start_runs_at(text, runs, runs.base == npos ? pos : 0);
  while (runs.scanned <= pos && scan_run(text, runs)) {}
  // Mostly the run just found.
  if (runs.begin.back() <= pos) return runs.begin.back() + runs.length.back() - pos;
  const auto after = std::upper_bound(runs.begin.begin(), runs.begin.end(), pos);
  const auto run = static_cast<std::size_t>(after - runs.begin.begin()) - 1;
  return runs.begin[run] + runs.length[run] - pos;
}

// How far a destination's depth is counted directly: far enough for most
// addresses written out in full.
constexpr std::size_t paren_look = 4 * near_look;

// Parentheses and backslashes, as bits, for the up to 64 bytes from p.
std::uint64_t parens_at(std::string_view text, std::size_t p) {
  const scan::Block open = scan::splat('('), close = scan::splat(')'), backslash = scan::splat('\\');
  const auto wanted = [=](scan::Block v) { return (v == open) | (v == close) | (v == backslash); };
  const char* const data = text.data();
  const std::size_t left = text.size() - p;
  if (left >= 64) return scan::mask64(data + p, wanted);
  // The text's last 64 bytes, where it has them, less those before p.
  if (text.size() >= 64) return scan::mask64(data + text.size() - 64, wanted) >> (64 - left);
  return scan::mask64_tail(data + p, left, wanted);
}

// Most destinations close within a few bytes: the depth is counted there
// directly, 64 bytes at a time, before any table.
// Linear-time guard: the count stops paren_look bytes on; further on the
// answer is the paren table's. Unsure when it may lie beyond.
std::size_t near_unbalanced_paren(std::string_view text, std::size_t from) {
  const std::size_t end = std::min(text.size(), from + paren_look);
  std::size_t depth = 0;
  std::uint64_t escaped = 0;  // the first byte of the next block, when a backslash ends this one
  for (std::size_t block = from; block < end; block += 64) {
    std::uint64_t bits = parens_at(text, block) & ~escaped;
    escaped = 0;
    const char* const data = text.data() + block;
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = first_bit(bits);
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
  return end == text.size() ? npos : unsure;
}

}  // namespace

void reset(SeekTable& table, TableArena& arena) {
  table.bits.restart(arena);
  table.before.restart(arena);
  table.next.restart(arena);
  table.base = npos;
}

namespace {

// The index of the region's depth, made with the list of them where this is
// the render's first.
[[gnu::noinline]] RegionIndex& make_region_index(Region& region) {
  Document& doc = region.doc;
  if (doc.region_index == nullptr) {
    constexpr std::size_t depths = max_nesting + 1;
    doc.region_index = static_cast<RegionIndex**>(doc.tables.allocate(depths * sizeof(RegionIndex*)));
    std::fill_n(doc.region_index, depths, nullptr);
  }
  RegionIndex*& slot = doc.region_index[static_cast<std::size_t>(region.depth)];
  slot = new (doc.tables.allocate(sizeof(RegionIndex))) RegionIndex{};
  slot->arena = &doc.tables;
  slot->chain.restart(doc.tables);
  slot->double_chain.restart(doc.tables);
  return *slot;
}

}  // namespace

RegionIndex& first_region_index(Region& region) {
  RegionIndex* const* const made = region.doc.region_index;
  RegionIndex* const known = made != nullptr ? made[static_cast<std::size_t>(region.depth)] : nullptr;
  RegionIndex& index = known != nullptr ? *known : make_region_index(region);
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
  const std::size_t near = near_run_of(text, from, n);
  return near != unsure ? near : far_run_of(text, runs, from, n);
}

std::size_t rest_of_run(std::string_view text, BacktickRuns& runs, std::size_t pos) {
  const std::size_t near = near_rest_of_run(text, pos);
  return near != unsure ? near : far_rest_of_run(text, runs, pos);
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
// The looks come first, so a region whose spans all close nearby makes no
// tables.
std::size_t find_backtick_run(Region& region, std::size_t from, std::size_t n) {
  const std::size_t near = near_run_of(region.text, from, n);
  if (near != unsure) return near;
  RegionIndex& index = region_index(region);
  return far_run_of(region.text, fresh(index.runs, index), from, n);
}

std::size_t backticks_from(Region& region, std::size_t pos) {
  const std::size_t near = near_rest_of_run(region.text, pos);
  if (near != unsure) return near;
  RegionIndex& index = region_index(region);
  return far_rest_of_run(region.text, fresh(index.runs, index), pos);
}

namespace {

// One look serves the opening run and, mostly, its closer.
// Linear-time guard: as the looks of find_backtick_run and backticks_from,
// it stops near_look bytes on, and they go on from there.
[[gnu::noinline]] std::size_t look_for_code_span(Region& region, std::size_t pos, std::size_t& n) {
  const std::string_view text = region.text;
  const std::size_t width = std::min(near_look, text.size() - pos);
  std::uint64_t bits = 0;
  bool opened = false;  // n counts the whole opening run
  for (std::size_t known = 0; known < width; known += 16) {
    bits |= backticks_at(text, pos + known) << known;
    if (!opened) {
      n = static_cast<std::size_t>(std::countr_one(bits));
      if (n == std::min(known + 16, width) && n < text.size() - pos) continue;
      opened = true;
    }
    if (pos + n >= text.size()) return npos;
    if (const std::uint64_t closers = runs_at_least(bits >> n, n)) return pos + n + first_bit(closers);
  }
  if (!opened) n = backticks_from(region, pos);
  if (pos + n >= text.size()) return npos;
  return width == text.size() - pos ? npos : find_backtick_run(region, pos + n, n);
}

}  // namespace

std::size_t code_span_close(Region& region, std::size_t pos, std::size_t& n) {
  const std::string_view text = region.text;
  // Mostly both runs stand within the first sixteen bytes, or the text
  // ends within them.
  const std::size_t left = text.size() - pos;
  const std::uint64_t bits = backticks_at(text, pos);
  n = static_cast<std::size_t>(std::countr_one(bits));
  if (n < std::min<std::size_t>(16, left)) {
    if (const std::uint64_t closers = runs_at_least(bits >> n, n)) return pos + n + first_bit(closers);
    if (left <= 16) return npos;
  } else if (left <= 16) {
    return npos;  // backticks to the end
  }
  return look_for_code_span(region, pos, n);
}

namespace {

std::size_t answer_of(ParenTable& table, std::size_t from) {
  const std::uint32_t answer = table.drop[paren_index(table, from)];
  return answer == no_paren ? npos : answer;
}

// The first search of a region, or every one until a look falls short.
[[gnu::noinline]] std::size_t look_or_build_paren_table(Region& region, std::size_t from) {
  if (const std::size_t near = near_unbalanced_paren(region.text, from); near != unsure) return near;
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
