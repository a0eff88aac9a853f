// The site's items as data: each crate's item table (a file of its own in
// the crate's folder, so that crates built one at a time can be put
// together later) and the search index that every page's search box loads,
// a script asset since a page opened from file:// may not fetch a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/text_sink.h"

namespace page {

// A page that items are on.
struct SearchFile {
  std::string href;    // from the site's top: "alpha-0.2.0/src/parse.rs.html"
  std::string module;  // the module the page is, below the crate: "parse"; "" for a crate's root or index
  std::size_t crate = 0;
};

struct SiteItem {
  std::string name;     // "Parser"; for an impl, its header
  std::string kind;     // "fn", "struct", "mod", "crate", ...
  std::string module;   // what holds it below the crate: "parse::lexer", "parse::Parser"; "" at the crate's top
  std::string anchor;   // its id on its page; "" for the page itself
  std::string summary;  // first sentence of its docs, plain text
  std::size_t file = 0; // index in the files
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

// The kinds an item can have, in the order of their code in the index.
inline constexpr std::string_view search_kinds[] = {
    "crate", "mod",  "fn",    "method", "struct", "field", "enum",  "variant",
    "union", "trait", "impl", "const",  "static", "type",  "macro", "item"};

// The parts of the index for the first answers, one per first two letters
// of a name ("_" for any other character, and for a one-letter name's
// second): while the whole index loads, the names that start with a query of
// two letters or more come from the part of its first two.
inline constexpr std::string_view first_letters = "abcdefghijklmnopqrstuvwxyz_";
inline constexpr std::size_t first_parts = first_letters.size() * first_letters.size();

// One crate's part of the search index: its items, file by file, a column
// each, already written as the text of the index's strings.
struct SearchColumns {
  std::vector<std::size_t> counts;  // items on each of the crate's files
  std::string kind;                 // a letter per item: "a" + its place in search_kinds
  std::string names, modules, anchors, summaries;  // "\n" between items
  std::size_t count = 0;
  // The same items for the first answers, by the first two letters of their
  // name: a line each, "name\tkind\tpath\tlink\tcrate and version".
  std::string first[first_parts];
  // The item before, for what the next one on the same page shares with it.
  std::size_t last_file = static_cast<std::size_t>(-1);
  std::string last_module, last_anchor;  // last_anchor: the beginning of its anchor, before its name
};

// Adds an item; `files` are the crate's own, and items come file by file.
// `crate` is the crate's name in code, `label` its package and version.
void add_search_item(const SiteItem& item, const std::vector<SearchFile>& files, std::string_view crate,
                     std::string_view label, SearchColumns& columns);

// The file of the first answers for part `part` (below first_parts), its
// name in the site ("search-first-se.js") and its text.
std::string first_answers_name(std::size_t part);
std::string first_answers_script(std::size_t part, const std::vector<SearchColumns>& columns);

// search-index.js: every crate's files and items, in crate order.
std::string search_index_script(const std::vector<SiteCrateFacts>& crates,
                                const std::vector<std::vector<SearchFile>>& files,
                                const std::vector<SearchColumns>& columns);

// One crate's items.json: its facts, its summary on the top page (HTML
// text), its files and its items, with links from the site's top; written
// into the sink as it is made, or as a whole text.
void write_crate_items(const SiteCrateFacts& crate, std::string_view summary, const std::vector<SearchFile>& files,
                       const std::vector<SiteItem>& items, TextSink& sink);
std::string crate_items_json(const SiteCrateFacts& crate, std::string_view summary,
                             const std::vector<SearchFile>& files, const std::vector<SiteItem>& items);

// HTML text (as the page writes it, with &amp; &lt; &gt; &quot; &#39;) as plain text.
std::string plain_text(std::string_view html_text);

}  // namespace page
