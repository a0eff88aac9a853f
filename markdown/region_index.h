// The searches of the inline parse, and the tables that keep them linear.
// Failing attempts repeat the same searches from many starts. A search first
// looks a short way ahead directly; one that reaches further answers from a
// table of its region, filled from where the region's first such search
// starts and only as far as the searches so far have needed, so a region
// that searches little pays little and one that searches much scans a
// stretch at most twice (see seek_on). Positions are kept in 32 bits; a
// region too long for them is not indexed (see max_indexed_size), so none
// wraps.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markdown/document.h"
#include "markdown/table_arena.h"

namespace markdown {

// The searches that failing attempts repeat.
enum class Seek {
  close_bracket,     // ']'
  close_paren,       // ')'
  close_angle,       // '>'
  pipe,              // '|'
  star,              // '*'
  underscore,        // '_'
  tilde,             // '~'
  non_blank,
  comment_end,       // the '-' of "-->"
  single_quote,      // these and the next ones skip bytes escaped by a backslash;
  double_quote,      // `from` must not follow a backslash
  unescaped_paren,   // ')'
  quote_after_blank, // a quote whose byte before is blank (no escapes skipped)
  angle_stop,        // '>', quotes, space, line feed
  closing_event,     // a backslash, a backtick or '[': where a closing search turns
  count
};
// The byte that is a match by itself for the kinds that look for one byte,
// else 0.
constexpr char byte_of(Seek kind) {
  switch (kind) {
    case Seek::close_bracket: return ']';
    case Seek::close_paren:
    case Seek::unescaped_paren: return ')';
    case Seek::close_angle: return '>';
    case Seek::pipe: return '|';
    case Seek::star: return '*';
    case Seek::underscore: return '_';
    case Seek::tilde: return '~';
    case Seek::single_quote: return '\'';
    case Seek::double_quote: return '"';
    default: return 0;
  }
}

// The targets of the closing search (see find_closing): each is the search
// for one byte, and is the Seek kind of that byte, whose table it shares.
enum class ClosingTarget {
  star = static_cast<int>(Seek::star),
  underscore = static_cast<int>(Seek::underscore),
  tilde = static_cast<int>(Seek::tilde),
  close_bracket = static_cast<int>(Seek::close_bracket),
  close_paren = static_cast<int>(Seek::close_paren),
};
// All of them.
inline constexpr std::array<ClosingTarget, 5> closing_targets = {
    ClosingTarget::star, ClosingTarget::underscore, ClosingTarget::tilde, ClosingTarget::close_bracket,
    ClosingTarget::close_paren};

// RegionIndex::closing holds a table for each target, at the target's value.
inline constexpr std::size_t closing_slots = [] {
  std::size_t slots = 0;
  for (const ClosingTarget t : closing_targets) slots = std::max(slots, static_cast<std::size_t>(t) + 1);
  return slots;
}();

constexpr Seek seek_of(ClosingTarget target) { return static_cast<Seek>(target); }
// Each target's byte at the target's value, a load rather than byte_of's switch.
inline constexpr std::array<char, closing_slots> closing_bytes = [] {
  std::array<char, closing_slots> bytes{};
  for (const ClosingTarget t : closing_targets) bytes[static_cast<std::size_t>(t)] = byte_of(seek_of(t));
  return bytes;
}();
constexpr char byte_of(ClosingTarget target) { return closing_bytes[static_cast<std::size_t>(target)]; }

// For each byte, its target, or -1: made from the list, so that finding a
// byte's target is one look-up.
inline constexpr std::array<std::int8_t, 256> closing_target_by_byte = [] {
  std::array<std::int8_t, 256> by_byte{};
  by_byte.fill(-1);
  for (const ClosingTarget t : closing_targets)
    by_byte[static_cast<unsigned char>(byte_of(t))] = static_cast<std::int8_t>(t);
  return by_byte;
}();
// Sets target to the target whose byte is c; false, leaving it, when c is
// none.
constexpr bool closing_target_of(char c, ClosingTarget& target) {
  const int t = closing_target_by_byte[static_cast<unsigned char>(c)];
  if (t < 0) return false;
  target = static_cast<ClosingTarget>(t);
  return true;
}

// A growable list in an arena: the lists of one render are released
// together, and a small render allocates nothing for them.
template <class T>
class ArenaList {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T operator[](std::size_t i) const { return data_[i]; }
  T back() const { return data_[size_ - 1]; }
  void set(std::size_t i, T value) { data_[i] = value; }
  void push_back(T value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  // Grows or shrinks to n entries; the new ones hold value.
  void resize(std::size_t n, T value) {
    if (n > capacity_) grow(n);
    for (std::size_t i = size_; i < n; ++i) data_[i] = value;
    size_ = n;
  }
  void clear() { size_ = 0; }
  // Empties the list; it grows in the arena from now on.
  void restart(TableArena& arena) {
    arena_ = &arena;
    size_ = 0;
  }

 private:
  // Rare next to the searches: kept out of their loops.
  [[gnu::noinline]] void grow(std::size_t needed) {
    const std::size_t capacity = std::max({needed, 2 * capacity_, std::size_t{16}});
    auto* const grown = static_cast<T*>(arena_->allocate(capacity * sizeof(T)));
    std::copy(data_, data_ + size_, grown);
    if (data_ != nullptr) arena_->release(data_, capacity_ * sizeof(T));
    data_ = grown;
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  TableArena* arena_ = nullptr;
};

// A list of positions. Entries are 32 bits, half the memory the tables of a
// long region touch; npos and the searches' "unknown" have entries of their own.
class PositionList {
 public:
  using Entry = std::uint32_t;

  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const Entry* begin() const { return list_.begin(); }
  const Entry* end() const { return list_.end(); }
  std::size_t operator[](std::size_t i) const { return decode(list_[i]); }
  std::size_t back() const { return decode(list_.back()); }
  void set(std::size_t i, std::size_t value) { list_.set(i, encode(value)); }
  void push_back(std::size_t value) { list_.push_back(encode(value)); }
  void resize(std::size_t n, std::size_t value) { list_.resize(n, encode(value)); }
  void assign(std::size_t n, std::size_t value) {
    list_.clear();
    list_.resize(n, encode(value));
  }
  void clear() { list_.clear(); }
  void restart(TableArena& arena) { list_.restart(arena); }

 private:
  static constexpr Entry none = UINT32_MAX;
  static constexpr Entry unknown = UINT32_MAX - 1;
  static Entry encode(std::size_t value) {
    return value == npos ? none : value == npos - 1 ? unknown : static_cast<Entry>(value);
  }
  static std::size_t decode(Entry entry) { return entry == none ? npos : entry == unknown ? npos - 1 : entry; }
  ArenaList<Entry> list_;
};

// How far a search looks directly before it turns to the tables.
inline constexpr std::size_t near_look = 64;
// A closing search also turns to its tables after passing this many events
// (see Seek::closing_event) directly, and a double closing search after
// passing this many single delimiters.
inline constexpr int closing_walk_events = 2;
inline constexpr int double_walk_singles = 4;

// Linear-time guard's limit: every position of a region must have an entry,
// so a region of this many bytes or more is written out as text, as one past
// the nesting limit is.
inline constexpr std::size_t max_indexed_size = UINT32_MAX - 1;


// The matches of one Seek kind, by blocks of 64 bytes of the text: a bit
// for each byte, how many matches come before the block, and the first match
// at or after its start. A region's table starts at the block where its first
// search does (see seek_on), and blocks are filled in order only as far as
// the searches so far have needed.
struct SeekTable {
  ArenaList<std::uint64_t> bits;  // from block `first` on
  PositionList before;            // parallel to bits, for the kinds match_index serves
  PositionList next;              // known for the blocks from `first` to `first + next.size()`
  std::size_t base = 0;           // no byte before it is a match
  std::size_t first = 0;          // the block holding base
  std::size_t filled = 0;         // one past the last block with its bits
  std::size_t count = 0;          // the matches in the filled blocks, likewise
  bool escaped = false;           // the first byte of block `filled` follows a backslash
  std::uint64_t region = 0;       // the region it was filled for
};

// What look_up gives when the table does not hold the answer yet.
inline constexpr std::size_t unknown_match = npos - 1;

// The first match at or after `from` when the table already holds it, else
// unknown_match.
inline std::size_t look_up(const SeekTable& table, std::size_t from) {
  const std::size_t block = from / 64;
  if (from < table.base || block >= table.filled) return unknown_match;
  const std::uint64_t bits = table.bits[block - table.first] & (~std::uint64_t{0} << (from % 64));
  if (bits != 0) return block * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  if (block + 1 < table.first + table.next.size()) return table.next[block + 1 - table.first];
  return unknown_match;
}

// seek_in when the table has yet to be filled or started as far as `from`.
std::size_t seek_on(std::string_view text, Seek kind, SeekTable& table, std::size_t from);

// The first match of kind in text at or after `from`, or npos. For the kinds
// that skip escaped bytes, `from` must not follow a backslash.
inline std::size_t seek_in(std::string_view text, Seek kind, SeekTable& table, std::size_t from) {
  // Linear-time guard: every block is scanned once; a search that starts
  // where an earlier one looked is a lookup, answered here.
  if (from < text.size())
    if (const std::size_t known = look_up(table, from); known != unknown_match) return known;
  return seek_on(text, kind, table, from);
}

// How many of the table's matches come before `match`, one it has found: for
// the closing event and the closing targets only.
std::size_t match_index(const SeekTable& table, std::size_t match);
// Empties the table; its lists grow in the arena from now on.
inline void reset(SeekTable& table, TableArena& arena) {
  table.bits.restart(arena);
  table.before.restart(arena);
  table.next.restart(arena);
  table.base = npos;
}

// The maximal backtick runs of a text, in order, found from `base` on as far
// as the searches have needed, with a max tree over their lengths.
struct BacktickRuns {
  PositionList begin;
  PositionList length;
  PositionList tree;
  std::size_t leaves = 0;
  std::size_t in_tree = 0;  // the runs the tree holds: the first ones
  std::size_t base = 0;     // every run in [base, scanned) is known; a
  std::size_t scanned = 0;  // region's start where its first search does
  std::uint64_t region = 0;
};

inline void reset(BacktickRuns& runs, TableArena& arena) {
  for (PositionList* list : {&runs.begin, &runs.length, &runs.tree}) list->restart(arena);
  runs.leaves = runs.in_tree = 0;
  runs.base = runs.scanned = npos;
}

// The start of the first run that begins at or after `from` and is n or more
// long, or npos.
std::size_t first_run_of(std::string_view text, BacktickRuns& runs, std::size_t from, std::size_t n);
// How many backticks stand in a row from pos, a backtick, on.
std::size_t rest_of_run(std::string_view text, BacktickRuns& runs, std::size_t pos);

// The closing search for one target: for each closing event (see Seek) the
// answer of a search started there, once a search has passed it.
struct ClosingTable {
  PositionList answer;  // parallel to the closing_event table
  // For the targets that double: the answer of the doubled search after each
  // target byte, parallel to the target's own SeekTable.
  PositionList double_answer;
  // The bases of those tables when the lists were filled: a table that
  // starts again makes them stale.
  std::size_t answer_base = 0;
  std::size_t double_base = 0;
  std::uint64_t region = 0;
};
void reset(ClosingTable& table, TableArena& arena);

// At each unescaped parenthesis: the first ')' from there on that closes
// more than opens after the parenthesis before it; built whole on first use,
// in arrays of the arena sized by a count first, so nothing is copied as it
// grows. The next region's table reuses them where they are large enough.
struct ParenTable {
  std::uint32_t* at = nullptr;    // the parentheses' positions, then the text's size
  std::uint32_t* drop = nullptr;  // parallel: the answer from each, or none
  std::uint32_t* unmatched = nullptr;  // scratch of the build
  std::size_t count = 0;               // parentheses
  std::size_t room = 0;                // entries each array has
  std::size_t hint = 0;
  std::uint64_t region = 0;
};
void reset(ParenTable& table, TableArena& arena);

// The tables of the region being parsed at one depth (only one region of a
// depth is parsed at a time). Each table is made in the arena on its first
// use in the render, and emptied when it is first used for a new region, so
// a region pays only for the tables it uses and the index itself is a few
// pointers to clear.
struct RegionIndex {
  TableArena* arena = nullptr;  // where its tables and their lists grow
  std::uint64_t region = 0;  // counts the regions the index has served
  std::array<SeekTable*, static_cast<std::size_t>(Seek::count)> seek{};
  BacktickRuns* runs = nullptr;
  ParenTable* paren = nullptr;
  std::array<ClosingTable*, closing_slots> closing{};  // by ClosingTarget
  // Scratch: the events one closing search passes, the targets one double
  // search passes.
  PositionList chain;
  PositionList double_chain;
  // Linear-time guard: refused links and images end on the same label or
  // title again and again; the last one is kept.
  std::size_t label_begin = 0;
  std::size_t label_end = 0;
  const LinkDefinition* label_definition = nullptr;
  std::size_t title_close = 0;
  std::size_t title_last = 0;
};

// A table of the index made, or emptied, for the index's current region.
SeekTable& renew(SeekTable*& slot, RegionIndex& index);
BacktickRuns& renew(BacktickRuns*& slot, RegionIndex& index);
ParenTable& renew(ParenTable*& slot, RegionIndex& index);
ClosingTable& renew(ClosingTable*& slot, RegionIndex& index);

// The table in slot, ready for the index's current region: mostly it is, and
// this is a compare.
template <class Table>
Table& fresh(Table*& slot, RegionIndex& index) {
  if (slot != nullptr && slot->region == index.region) [[likely]]
    return *slot;
  return renew(slot, index);
}

// One stretch of text that the inline parse works through at one depth.
struct Region {
  std::string_view text;
  Document& doc;
  int depth = 0;
  std::size_t out_start = 0;     // where the region's own output begins
  RegionIndex* index = nullptr;  // set on the first search
};

// The region's tables, made when its first search needs them.
// region_index is inline.h's.
RegionIndex& first_region_index(Region& region);
// A code span's closing run from its opening run at pos: sets n to the
// opening run's length and returns the closer's start, or npos.
std::size_t code_span_close(Region& region, std::size_t pos, std::size_t& n);

}  // namespace markdown
