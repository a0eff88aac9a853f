// The inline parser's own view of a region and of the attempt at one active
// byte; shared by the files that recognise the inline constructs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "markdown/document.h"
#include "markdown/region_index.h"

namespace markdown {

// A space or a line feed: what separates words in a region.
inline bool is_blank_byte(char c) { return c == ' ' || c == '\n'; }
inline bool is_quote(char c) { return c == '\'' || c == '"'; }
inline bool is_whitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
inline bool is_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// What stays true across the regions of one inline parse.
struct InlineContext {
  Document& doc;
  bool autolinks_off = false;  // while a link text is parsed
  // Past this address of the top-level text the HTML's end is foreseen
  // again (html_pages.h), for a text long enough to need it.
  std::uintptr_t foresee_at = UINTPTR_MAX;
};

inline RegionIndex& region_index(Region& region) {
  return region.index != nullptr ? *region.index : first_region_index(region);
}
// The region's table for one search, and that of one closing target.
inline SeekTable& seek_table(Region& region, Seek kind) {
  RegionIndex& index = region_index(region);
  return fresh(index.seek[static_cast<std::size_t>(kind)], index);
}
inline ClosingTable& closing_table(Region& region, ClosingTarget target) {
  RegionIndex& index = region_index(region);
  return fresh(index.closing[static_cast<std::size_t>(target)], index);
}

// One attempt at an active byte.
struct Attempt {
  InlineContext& ctx;
  Region& region;
  std::string& out;
  std::size_t pos;        // the active byte
  std::size_t run_start;  // where the current text run began

  std::string_view text() const { return region.text; }
  std::size_t size() const { return region.text.size(); }
  char at(std::size_t i) const { return region.text[i]; }
  bool has_preceding() const { return pos > run_start; }
  char preceding() const { return region.text[pos - 1]; }
};

// inline.cpp: parses one region at the given depth, appending to out.
void parse_region(InlineContext& ctx, std::string& out, std::string_view text, int depth);

// Each attempt returns the end of its construct (one past the last byte it
// consumed), or npos when it fails and the active byte is plain text.
std::size_t try_emphasis(Attempt& a);       // inline_emphasis.cpp
std::size_t try_superscript(Attempt& a);    // inline_superscript.cpp
std::size_t try_code_span(Attempt& a);      // code_span.cpp
std::size_t try_bracket(Attempt& a);        // inline_links.cpp
std::size_t try_angle(Attempt& a);          // inline_html.cpp
std::size_t try_www_autolink(Attempt& a);   // autolink.cpp
std::size_t try_url_autolink(Attempt& a);
std::size_t try_email_autolink(Attempt& a);

// The first match of kind at or after `from` when the region's table holds
// it already, else unknown_match.
inline std::size_t known_match(const Region& region, Seek kind, std::size_t from) {
  const RegionIndex* const index = region.index;
  if (index == nullptr) return unknown_match;
  const SeekTable* const table = index->seek[static_cast<std::size_t>(kind)];
  return table != nullptr && table->region == index->region ? look_up(*table, from) : unknown_match;
}

// inline_search.cpp: find_closing where the tables do not answer at once.
std::size_t find_closing_on(Region& region, ClosingTarget target, std::size_t from);
// The closing-delimiter search for target's byte from `from`, or npos. Skips
// code spans and bracket groups; see the tests for the fine print.
inline std::size_t find_closing(Region& region, ClosingTarget target, std::size_t from) {
  if (from >= region.text.size()) return npos;
  // Every answer is a target byte: where the region's table knows there is
  // none ahead, there is nothing to find.
  if (known_match(region, seek_of(target), from) == npos) return npos;
  return find_closing_on(region, target, from);
}
// inline_search.cpp: the closing pair of a double delimiter (* _ ~), searched
// from `from`, or npos.
std::size_t find_double_closing(Region& region, ClosingTarget target, std::size_t from);

// region_index.cpp: seek where the region's table does not hold the answer.
std::size_t seek_ahead(Region& region, Seek kind, std::size_t from, std::size_t limit);
// First position at or after `from` and before `limit` that matches, or npos:
// the searches that failing attempts repeat, answered from the region's tables.
inline std::size_t seek(Region& region, Seek kind, std::size_t from, std::size_t limit = npos) {
  if (from >= region.text.size() || from >= limit) return npos;
  // Many searches start at their match.
  if (kind == Seek::non_blank && !is_blank_byte(region.text[from])) return from;
  if (byte_of(kind) != 0 && region.text[from] == byte_of(kind)) return from;
  std::size_t found = known_match(region, kind, from);
  if (found == unknown_match) found = seek_ahead(region, kind, from, limit);
  return found < limit ? found : npos;
}
// The first place at or after `from` where n backticks stand in a row; `from`
// is just past a backtick run, so every run found starts there. npos if none.
std::size_t find_backtick_run(Region& region, std::size_t from, std::size_t n);
// How many backticks stand in a row from pos, a backtick, on.
std::size_t backticks_from(Region& region, std::size_t pos);
// Where a link destination starting at `from` closes with an unbalanced ')',
// escaped parentheses not counted; `from` must not follow a backslash.
std::size_t find_unbalanced_paren(Region& region, std::size_t from);

// Every backslash goes and the byte after it stays (link destinations and
// angle autolinks): text itself when it has none, or else the copy made in
// storage. inline_links.cpp
std::string_view remove_backslashes(std::string_view text, std::string& storage);

// Parses the content of a construct into out as a region one or more levels
// deeper. Returns whether it wrote anything.
bool parse_content(Attempt& a, std::string_view content, int extra_depth);

}  // namespace markdown
