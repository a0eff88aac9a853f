// Every id on a page is handed out here, so that no two elements of a page
// share one: the page's fixed ids, section anchors, item anchors, and the
// heading and footnote ids of the documentation.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace page {

struct PageIds {
  std::unordered_set<std::string> taken;
  // For a base already taken, the suffix to try next, so that a page with a
  // thousand `fn new` does not try 2, 3, ... again for each.
  std::unordered_map<std::string, unsigned> next_suffix;
};

// Ids the page template uses for its own elements; reserved before any other.
inline constexpr std::string_view fixed_ids[] = {"top",         "files",  "items",         "main",
                                                 "show-hidden", "search", "search-results"};

PageIds page_ids_with_fixed();

// An id from `base` that no element of the page has yet: base made of
// letters, digits, "_", "-", "." and bytes beyond ASCII only (others become
// "-"), then "-2", "-3"... until free (from "-1" for a heading, as rustdoc
// numbers them, so that the docs' own `#syntax-1` links land). The id is taken.
std::string unique_id(PageIds& ids, std::string_view base, unsigned first_suffix = 2);

// A base for unique_id from a heading's text, as rustdoc makes it: lower
// case, each space a "-", punctuation left out ("Web / Browser" is
// "web--browser").
std::string slug(std::string_view text);

}  // namespace page
