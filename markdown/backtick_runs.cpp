// The backtick runs of a region, with a max tree over their lengths, and the
// looks that settle most code spans before them.
#include "markdown/region_index.h"

#include "markdown/inline.h"

#include <algorithm>
#include <bit>

#include "common/scan.h"

namespace markdown {
namespace {

namespace scan = common::scan;

// Linear-time guard: as a seek table (see seek_on), the runs start at the
// region's first search, from the start of the run it falls in, and once
// more from the front when a search goes back before them.
void start_runs_at(std::string_view text, BacktickRuns& runs, std::size_t p) {
  while (p > 0 && text[p - 1] == '`') --p;
  for (PositionList* list : {&runs.begin, &runs.length, &runs.tree}) list->clear();
  runs.leaves = runs.in_tree = 0;
  runs.base = runs.scanned = p;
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
// runs are looked up. unknown_match when the answer may lie beyond.
std::size_t near_run_of(std::string_view text, std::size_t from, std::size_t n) {
  if (from >= text.size()) return npos;
  if (from > 0 && text[from - 1] == '`' && text[from] == '`') return unknown_match;
  const std::size_t width = std::min(near_look, text.size() - from);
  std::uint64_t bits = 0;
  // Sixteen bytes at a time, as far as the answer needs: bits yet to come
  // cannot start a run before one already n long.
  for (std::size_t known = 0; known < width; known += 16) {
    bits |= backticks_at(text, from + known) << known;
    if (const std::uint64_t starts = runs_at_least(bits, n)) return from + first_bit(starts);
  }
  return width == text.size() - from ? npos : unknown_match;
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
  return width == text.size() - pos ? width : unknown_match;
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

}  // namespace

std::size_t first_run_of(std::string_view text, BacktickRuns& runs, std::size_t from, std::size_t n) {
  const std::size_t near = near_run_of(text, from, n);
  return near != unknown_match ? near : far_run_of(text, runs, from, n);
}

std::size_t rest_of_run(std::string_view text, BacktickRuns& runs, std::size_t pos) {
  const std::size_t near = near_rest_of_run(text, pos);
  return near != unknown_match ? near : far_rest_of_run(text, runs, pos);
}

// Linear-time guard: a code span attempt at each backtick of a long run, and
// each closing search into one, looks its run up instead of counting it.
// The looks come first, so a region whose spans all close nearby makes no
// tables.
std::size_t find_backtick_run(Region& region, std::size_t from, std::size_t n) {
  const std::size_t near = near_run_of(region.text, from, n);
  if (near != unknown_match) return near;
  RegionIndex& index = region_index(region);
  return far_run_of(region.text, fresh(index.runs, index), from, n);
}

std::size_t backticks_from(Region& region, std::size_t pos) {
  const std::size_t near = near_rest_of_run(region.text, pos);
  if (near != unknown_match) return near;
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

}  // namespace markdown
