/*
 * Answers each search by walking the text from the start position and keeps nothing between calls,
 * so a result depends on the arguments alone. A match is given as a byte offset, a failed search
 * as npos. The closing search steps over code spans and bracket groups, but falls back to the
 * first target inside one that is left incomplete. The search for a double delimiter repeats it
 * until a pair turns up, and the simpler kinds are mapped onto two small scanning helpers or a
 * loop of their own.
 */
#include "tests/markdown/plain_scans.h"

#include <cstring>

namespace plain_scans {
namespace {

using markdown::npos;
using markdown::Seek;

bool is_blank(char c) { return c == ' ' || c == '\n'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

// Looks back no further than from, so a backslash before the start of the search escapes nothing.
std::size_t count_backslashes_before(std::string_view text, std::size_t from, std::size_t i) {
  std::size_t count = 0;
  while (i - count > from && text[i - count - 1] == '\\') ++count;
  return count;
}

// A backslash hides the character after it: in \\) the backslashes pair up and the paren matches
// at 2, in \) it is skipped. The step of two may pass limit, which just ends the loop.
template <class Match>
std::size_t find_unescaped(std::string_view text, std::size_t from, std::size_t limit, Match match) {
  for (std::size_t i = from; i < limit;) {
    if (text[i] == '\\') {
      i += 2;
    } else if (match(text[i])) {
      return i;
    } else {
      ++i;
    }
  }
  return npos;
}

std::size_t find_plain(std::string_view text, std::size_t from, std::size_t limit, char c) {
  for (std::size_t i = from; i < limit; ++i)
    if (text[i] == c) return i;
  return npos;
}

}  // namespace

// For target * the text [a*b](u) c* gives 10, since the whole group is stepped over; [a*b] c*
// gives 2, since no second part follows the brackets and the target noted inside them counts.
std::size_t closing(std::string_view text, char target, std::size_t from) {
  const std::size_t size = text.size();
  for (std::size_t i = from; i < size;) {
    const char c = text[i];
    if (c != target && c != '[' && c != '`') {
      ++i;
      continue;
    }
    if (count_backslashes_before(text, from, i) % 2 == 1) {
      ++i;
      continue;
    }
    if (c == target) return i;
    std::size_t noted = npos;
    if (c == '`') {
      std::size_t n = 0;
      while (i < size && text[i] == '`') ++i, ++n;
      if (i >= size) return npos;
      std::size_t in_row = 0;
      while (i < size && in_row < n) {
        if (noted == npos && text[i] == target) noted = i;
        // Any other character starts the count again, so the span ends at the first n backticks in
        // a row, even when they begin a longer run.
        in_row = text[i] == '`' ? in_row + 1 : 0;
        ++i;
      }
      // The scan has reached the end of the text here, so the first target after the opening run
      // is the answer, or npos if there was none.
      if (in_row < n) return noted;
      continue;
    }
    // A bracket group: [..], then blanks, then (..) or [..]; an unclosed group
    // after the brackets gives up the first target inside it too.
    for (++i; i < size && text[i] != ']'; ++i)
      if (noted == npos && text[i] == target) noted = i;
    if (i < size)
      for (++i; i < size && is_blank(text[i]); ++i) {}
    if (i >= size) return noted;
    if (text[i] != '(' && text[i] != '[') {
      if (noted != npos) return noted;
      // The character at i is not consumed: it may itself be the target or open a code span.
      continue;
    }
    const char group_end = text[i] == '(' ? ')' : ']';
    for (++i; i < size && text[i] != group_end; ++i)
      if (noted == npos && text[i] == target) noted = i;
    if (i >= size) return noted;
    ++i;
  }
  return npos;
}

// Single delimiters are passed over: in x*y** the one at 1 has no twin, and the search goes on
// from 2 to the pair at 3.
std::size_t double_closing(std::string_view text, char c, std::size_t from) {
  for (std::size_t i = from;;) {
    const std::size_t q = closing(text, c, i);
    if (q == npos) return npos;
    const bool doubled = q + 1 < text.size() && text[q + 1] == c;
    if (doubled && q > 0 && !is_blank(text[q - 1])) return q;
    // A pair at the start of the text or after a blank ends the search; it does not go on to a
    // later pair.
    if (doubled || q + 1 >= text.size()) return npos;
    i = q + 1;
  }
}

std::size_t seek(std::string_view text, Seek kind, std::size_t from, std::size_t limit) {
  if (limit > text.size()) limit = text.size();
  if (from >= limit) return npos;
  switch (kind) {
    case Seek::close_bracket: return find_plain(text, from, limit, ']');
    case Seek::close_paren: return find_plain(text, from, limit, ')');
    case Seek::close_angle: return find_plain(text, from, limit, '>');
    case Seek::pipe: return find_plain(text, from, limit, '|');
    case Seek::star: return find_plain(text, from, limit, '*');
    case Seek::underscore: return find_plain(text, from, limit, '_');
    case Seek::tilde: return find_plain(text, from, limit, '~');
    case Seek::non_blank:
      for (std::size_t i = from; i < limit; ++i)
        if (!is_blank(text[i])) return i;
      return npos;
    // Only the start of the match must lie before limit; its last two characters may lie beyond
    // it.
    case Seek::comment_end:
      for (std::size_t i = from; i < limit; ++i)
        if (text.substr(i, 3) == "-->") return i;
      return npos;
    case Seek::single_quote: return find_unescaped(text, from, limit, [](char c) { return c == '\''; });
    case Seek::double_quote: return find_unescaped(text, from, limit, [](char c) { return c == '"'; });
    case Seek::unescaped_paren: return find_unescaped(text, from, limit, [](char c) { return c == ')'; });
    // The blank may stand before from, as only the quote itself has to be inside the range.
    case Seek::quote_after_blank:
      for (std::size_t i = from; i < limit; ++i)
        if (is_quote(text[i]) && i > 0 && is_blank(text[i - 1])) return i;
      return npos;
    case Seek::angle_stop:
      return find_unescaped(text, from, limit, [](char c) { return c == '>' || is_quote(c) || is_blank(c); });
    case Seek::closing_event:
      for (std::size_t i = from; i < limit; ++i)
        if (text[i] == '\\' || text[i] == '`' || text[i] == '[') return i;
      return npos;
    case Seek::count: break;
  }
  return npos;
}

// The offset is that of the run's first backtick: for n = 2 in a`b`` the count reaches 2 at 4,
// which gives 3.
std::size_t backtick_run(std::string_view text, std::size_t from, std::size_t n) {
  std::size_t in_row = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    in_row = text[i] == '`' ? in_row + 1 : 0;
    if (in_row == n) return i + 1 - n;
  }
  return npos;
}

// In a(b)c) the first closing paren brings level back to 0, so the one at 5 is the answer.
std::size_t unbalanced_paren(std::string_view text, std::size_t from) {
  std::size_t level = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '(') {
      ++level;
    } else if (text[i] == ')') {
      if (level == 0) return i;
      --level;
    }
  }
  return npos;
}

}  // namespace plain_scans
