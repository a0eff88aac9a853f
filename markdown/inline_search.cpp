// The search for a closing delimiter, shared by emphasis, link text, footnote
// labels and superscript: the first target byte from a start on, passing over
// escaped bytes, code spans and bracket groups.
//
// Linear-time guard: failing attempts repeat the search from many starts. Its
// answer from a byte depends only on the bytes from there on, and is the next
// target unless a backslash, a backtick or '[' (an event) comes first. A
// search walks from event to event, each step either ending it or jumping
// past a construct, and every event it passes takes its answer, so no later
// search walks past that event again.
#include <algorithm>

#include "common/scan.h"
#include "markdown/inline.h"

namespace markdown {
namespace {

// One step of the search, at the event i: its answer, or unknown_match and the
// place the search goes on from.
std::size_t step(Region& region, ClosingTarget target, std::size_t i, std::size_t& next) {
  const std::string_view text = region.text;
  const char c = text[i];
  // The first target after i, which a construct that stays open gives up.
  const auto next_target = [&] { return seek(region, seek_of(target), i + 1); };
  if (c == '\\') {
    next = i + 2;
    return unknown_match;
  }
  if (c == byte_of(target)) return i;
  if (c == '`') {
    std::size_t n = 0;
    const std::size_t close = code_span_close(region, i, n);
    if (i + n >= text.size()) return npos;
    if (close == npos) return next_target();
    next = close + n;
    return unknown_match;
  }
  // A bracket group: [..], then blanks, then (..) or [..]. An unclosed group
  // after the brackets gives up the first target inside it too.
  const std::size_t close = seek(region, Seek::close_bracket, i + 1);
  if (close == npos) return next_target();
  const std::size_t first_target = next_target();
  const std::size_t noted = first_target < close ? first_target : npos;
  const std::size_t after = seek(region, Seek::non_blank, close + 1);
  if (after == npos) return noted;
  if (text[after] == '(' || text[after] == '[') {
    const std::size_t group_end = seek(region, text[after] == '(' ? Seek::close_paren : Seek::close_bracket, after + 1);
    if (group_end != npos) {
      next = group_end + 1;
      return unknown_match;
    }
    if (noted != npos) return noted;
    return target == ClosingTarget::close_bracket ? seek(region, Seek::close_bracket, after + 1) : first_target;
  }
  if (noted != npos) return noted;
  next = after;
  return unknown_match;
}

// The place of `match`, one of the table's, in a memo parallel to the
// table's matches: the memo is emptied when the table has started again
// since it was filled (only a walk's first look-up can start it again,
// before anything is passed), and grown to hold the place.
std::size_t memo_slot(PositionList& memo, std::size_t& memo_base, const SeekTable& table, std::size_t match) {
  if (memo_base != table.base) {
    memo.clear();
    memo_base = table.base;
  }
  const std::size_t k = match_index(table, match);
  if (memo.size() <= k) memo.resize(k + 1, unknown_match);
  return k;
}

// 1 when the target at q closes a double delimiter c, 0 when it is a single
// one to pass over, -1 when it ends the search.
int doubled_closer(std::string_view text, char c, std::size_t q) {
  const bool doubled = q + 1 < text.size() && text[q + 1] == c;
  if (doubled && q > 0 && !is_blank_byte(text[q - 1])) return 1;
  return doubled || q + 1 >= text.size() ? -1 : 0;
}

// The first target or event in [from, stop), or stop.
std::size_t first_stop(std::string_view text, char target, std::size_t from, std::size_t stop) {
  namespace scan = common::scan;
  const scan::Block vt = scan::splat(target), backslash = scan::splat('\\'), backtick = scan::splat('`'),
                    bracket = scan::splat('[');
  const char* const data = text.data();
  return static_cast<std::size_t>(scan::find_first(data + from, data + stop, [=](scan::Block v) {
                                    return (v == vt) | (v == backslash) | (v == backtick) | (v == bracket);
                                  }) -
                                  data);
}

}  // namespace

std::size_t find_closing_on(Region& region, ClosingTarget target, std::size_t from) {
  const std::string_view text = region.text;
  const Seek own = seek_of(target);
  const char target_byte = byte_of(target);
  std::size_t pos = from;
  // Where the region's tables know the bytes from here on, they answer at
  // once and a walk would only add to it.
  const std::size_t known_target = known_match(region, own, from);
  const std::size_t known_event =
      known_target == unknown_match ? unknown_match : known_match(region, Seek::closing_event, from);
  if (known_event == npos || (known_event != unknown_match && known_event > known_target)) return known_target;
  if (known_event == unknown_match) {
    // Most searches end within a few bytes: they go from event to event
    // directly, recording nothing.
    // Linear-time guard: this walk stops a bounded way ahead and after a
    // few events, and the tables take over from there.
    const std::size_t stop = std::min(text.size(), from + near_look);
    for (int passed = 0; pos < stop; ++passed) {
      const std::size_t at = first_stop(text, target_byte, pos, stop);
      if (at == text.size()) return npos;
      if (at == stop) break;
      if (text[at] == target_byte) return at;
      if (passed == closing_walk_events) break;
      if (const std::size_t found = step(region, target, at, pos); found != unknown_match) return found;
    }
    if (pos >= text.size()) return npos;
  }
  ClosingTable& closing = closing_table(region, target);
  // Every answer is a target byte: with none ahead there is nothing to find.
  std::size_t next_target = seek(region, own, pos);
  if (next_target == npos) return npos;
  SeekTable& events = seek_table(region, Seek::closing_event);
  PositionList& answer = closing.answer;
  PositionList& chain = region.index->chain;
  chain.clear();
  std::size_t found = npos;
  for (;;) {
    // A target that comes before every event is the answer.
    const std::size_t event = seek_in(text, Seek::closing_event, events, pos);
    if (event == npos || event > next_target) {
      found = next_target;
      break;
    }
    const std::size_t k = memo_slot(answer, closing.answer_base, events, event);
    if (answer[k] != unknown_match) {
      found = answer[k];
      break;
    }
    chain.push_back(k);
    found = step(region, target, event, pos);
    if (found != unknown_match) break;
    next_target = seek(region, own, pos);
    if (next_target == npos) {
      found = npos;
      break;
    }
  }
  for (const std::size_t k : chain) answer.set(k, found);
  return found;
}

std::size_t find_double_closing(Region& region, ClosingTarget target, std::size_t from) {
  const std::string_view text = region.text;
  const char c = byte_of(target);
  // Most searches end within a few single delimiters: those are passed
  // directly, recording nothing. The answer from just past one is the
  // answer from `from`, so the memo below may take over at any step.
  // Linear-time guard: the direct steps are bounded.
  std::size_t i = from;
  for (int step = 0; step < double_walk_singles; ++step) {
    const std::size_t q = find_closing(region, target, i);
    if (q == npos) return npos;
    const int closes = doubled_closer(text, c, q);
    if (closes != 0) return closes > 0 ? q : npos;
    i = q + 1;
  }
  // Linear-time guard: further on, the answer after each target byte is
  // kept, so that a run of attempts over the same stretch passes each one once.
  SeekTable& targets = seek_table(region, seek_of(target));
  ClosingTable& closing = closing_table(region, target);
  PositionList& memo = closing.double_answer;
  PositionList& passed = region.index->double_chain;
  passed.clear();
  std::size_t found = npos;
  for (;;) {
    const std::size_t q = find_closing(region, target, i);
    if (q == npos) break;
    seek_in(text, seek_of(target), targets, q);  // takes the target table up to q
    const std::size_t k = memo_slot(memo, closing.double_base, targets, q);
    if (memo[k] != unknown_match) {
      found = memo[k];
      break;
    }
    passed.push_back(k);
    const int closes = doubled_closer(text, c, q);
    if (closes != 0) {
      found = closes > 0 ? q : npos;
      break;
    }
    i = q + 1;
  }
  for (const std::size_t k : passed) memo.set(k, found);
  return found;
}

}  // namespace markdown
