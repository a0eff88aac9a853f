// The site's items as data: each crate's item table (a file of its own in
// the crate's folder, so that crates built one at a time can be put
// together later) and the search index that every page's search box loads,
// a script asset since a page opened from file:// may not fetch a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace page {

struct SiteItem {
  std::string name;     // "Parser"; for an impl, its header
  std::string kind;     // "fn", "struct", "mod", ...
  std::string module;   // the module it is in, below the crate: "parse::lexer"; "" at the crate's top
  std::string href;     // from the site's top: "alpha-0.2.0/src/parse.rs.html#struct.Parser"
  std::string summary;  // first sentence of its docs, plain text
  std::size_t crate = 0;
};

struct SiteCrateFacts {
  std::string name;     // the crate's name in code, "cfg_if"
  std::string package;  // "cfg-if"
  std::string version;
  std::string folder;   // its folder in the site, "cfg-if-1.0.0"
  std::string description;
  std::string license;
  std::vector<std::pair<std::string, std::string>> dependencies;  // name in code, folder of that crate
};

inline constexpr std::string_view search_index_name = "search-index.js";
inline constexpr std::string_view crate_items_name = "items.json";

// search-index.js for the items of all crates.
std::string search_index_script(const std::vector<SiteCrateFacts>& crates, std::vector<SiteItem> items);

// One crate's items.json: its facts and its items (hrefs from the site's top).
std::string crate_items_json(const SiteCrateFacts& crate, const std::vector<SiteItem>& items);

// HTML text (as the page writes it, with &amp; &lt; &gt; &quot; &#39;) as plain text.
std::string plain_text(std::string_view html_text);

}  // namespace page
