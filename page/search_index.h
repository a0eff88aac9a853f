// The site's items as data: each crate's item table (a file of its own in
// the crate's folder, so that crates built one at a time can be put
// together later) and the search index that every page's search box loads,
// a script asset since a page opened from file:// may not fetch a file.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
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

// One crate's part of the search index, compact until the index is written:
// a record per item, its texts in one text of the crate's (each its size,
// then its bytes), a module that is the one of the item before it kept once.
// A crate's texts (names, paths, first sentences) stay far below the 4 GiB
// that the offsets reach.
struct SearchRecord {
  std::uint32_t name = 0, module = 0, anchor = 0, summary = 0;  // offsets in SearchItems::text
  std::uint32_t file = 0;  // in the crate's files
  std::uint16_t part = 0;  // of the first answers
  std::uint8_t kind = 0;   // place in search_kinds
};

struct SearchItems {
  std::string crate;  // the crate's name in code
  std::string label;  // its package and version, "cfg-if 1.0.0"
  std::string text;
  std::vector<SearchRecord> records;  // file by file
};

// Adds an item; items come file by file, or are sorted so (by file, stably)
// once all are in.
void add_search_item(const SiteItem& item, SearchItems& items);

// A crate's part of the index and of each part of the first answers, as
// text, made once the crate is finished and kept in a file (an unnamed file
// of the output folder) until the index is written, so that the index and
// its parts are written a piece at a time, each crate's in turn.
enum class SearchColumn { kind, names, modules, anchors, summaries };
inline constexpr std::size_t search_columns = 5;

struct SearchPiece {
  std::uint64_t at = 0;  // in the file, or in CrateSearch::held
  std::size_t size = 0;
};

struct CrateSearch {
  std::size_t items = 0;
  std::vector<std::size_t> counts;  // items on each of the crate's files
  SearchPiece columns[search_columns];
  std::vector<std::pair<std::uint16_t, SearchPiece>> parts;  // its lines of each part, by part
  bool in_file = false;
  std::string held;  // the pieces when they could not go to the file
};

// The crate's pieces, written at the end of the file (`end`, shared by the
// crates) or, without a file or when writing fails, held.
CrateSearch piece_crate_search(const SearchItems& items, const std::vector<SearchFile>& files, int fd,
                               std::atomic<std::uint64_t>& end);

// The file of the first answers for part `part` (below first_parts), its
// name in the site ("search-first-se.js"), and whether any crate has lines
// in it (a part without is left out: the page does without).
std::string first_answers_name(std::size_t part);
bool has_first_answers(std::size_t part, const std::vector<CrateSearch>& crates);

// A part's script, written into the sink; false when a piece could not be
// read back.
bool write_first_answers(std::size_t part, const std::vector<CrateSearch>& crates, int fd, TextSink& sink);

// search-index.js: every crate's files and items, in crate order; false when
// a piece could not be read back.
bool write_search_index(const std::vector<SiteCrateFacts>& crates, const std::vector<std::vector<SearchFile>>& files,
                        const std::vector<CrateSearch>& search, int fd, TextSink& sink);

// One crate's items.json: its facts, its summary on the top page (HTML
// text), its files and its items, with links from the site's top; written
// into the sink as it is made.
void write_crate_items(const SiteCrateFacts& crate, std::string_view summary, const std::vector<SearchFile>& files,
                       const SearchItems& items, TextSink& sink);

// HTML text (as the page writes it, with &amp; &lt; &gt; &quot; &#39;) as plain text.
std::string plain_text(std::string_view html_text);

}  // namespace page
