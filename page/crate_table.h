// A crate's table of links as a file of its own beside its pages
// ("links.json"): what another crate's docs and code need to link into it
// (its library's files, their items with anchors, and their `use`s, so that
// paths from its root follow its re-exports), so that crates built one at a
// time can be linked afterwards. A plain JSON record with a format number;
// a table of another format, or one that does not hold together, is refused
// with the reason, never half read.
#pragma once

#include <string>
#include <string_view>

#include "page/crate_index.h"
#include "page/search_index.h"
#include "page/text_sink.h"

namespace page {

inline constexpr std::string_view crate_table_name = "links.json";
inline constexpr int crate_table_format = 1;

struct CrateTableHeader {
  std::string package;  // "cfg-if"
  std::string version;  // "1.0.0"
};

// The table of `index`'s library files (target "lib"), pages as paths in the
// site ("cfg-if-1.0.0/src/lib.rs.html"), written into the sink as it is
// made; or as a whole text.
void write_crate_table(const CrateTableHeader& header, const CrateIndex& index, TextSink& sink);
std::string crate_table_json(const CrateTableHeader& header, const CrateIndex& index);

struct CrateTable {
  CrateTableHeader header;
  CrateIndex index;
  std::string error;  // why the text is not a table; the rest is empty then
};

CrateTable read_crate_table(std::string_view text);

// A crate's items.json read back (search_index.h writes it): what the top
// page and the search index take of a crate kept from an earlier run.
struct CrateItems {
  std::string package, version;
  std::string summary;             // HTML text, for the top page
  std::vector<SearchFile> files;   // crate: 0
  std::vector<SiteItem> items;
  std::string error;
};

CrateItems read_crate_items(std::string_view text);

}  // namespace page
