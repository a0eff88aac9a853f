// The HTML of one page and of the site's index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/block_collector.h"

namespace page {

struct MenuEntry {
  std::string href;   // relative to the page
  std::string label;  // the file's path in the site
  bool current = false;
};

// Where the stylesheet and scripts come from: files of the site (the usual
// case), or inline in the page for a page written on its own, each admitted
// by its hash.
struct PageAssets {
  std::string prefix;         // path from the page to the site's top folder, "../"
  bool inline_assets = false;
  std::string stylesheet;     // inline only
  std::string script;         // inline only
  std::string highlighter;    // inline only; empty when there is none
};

struct PageInfo {
  std::string site_title;   // the crate, or the title given
  std::string source_name;  // "src/lib.rs"
  std::string index_href;   // empty when there is no index
  std::vector<MenuEntry> menu;
  std::size_t menu_more = 0;  // files of the site the menu leaves out
};

// Appends the page to out; `summary` gets the first sentence of the module
// documentation, for the index.
void render_page(const std::vector<Block>& blocks, const PageInfo& info, const PageAssets& assets,
                 std::string& out, std::string& summary);

struct IndexEntry {
  std::string href;
  std::string label;
  std::string summary;  // HTML text
  std::string crate;
};

void render_index(const std::vector<IndexEntry>& entries, std::string_view title, std::string& out);

// The Content-Security-Policy of pages that load the site's own files.
inline constexpr std::string_view site_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

}  // namespace page
