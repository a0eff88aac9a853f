// The HTML of one page and of the site's index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/docs_html.h"
#include "page/highlight.h"
#include "page/rust_items.h"
#include "page/split_blocks.h"

namespace page {

struct MenuEntry {
  std::string href;   // relative to the page
  std::string label;  // the file's path in the site
  bool current = false;
};

// Where the stylesheet comes from: a file of the site (the usual case), or
// inline in the page for a page written on its own, admitted by its hash.
struct PageAssets {
  std::string prefix;         // path from the page to the site's top folder, "../"
  bool inline_assets = false;
  std::string stylesheet;     // inline only
};

// The code side of a page: the file's text and what its syntax tree gave.
struct PageCode {
  std::string_view source;                          // the text the blocks were split from
  const FileItems* items = nullptr;                 // none: no items listed
  const std::vector<CodeToken>* tokens = nullptr;   // none: code without colours
  NameLinker link_name;                             // empty: names not linked
  std::string note;                                 // shown above the code when set
};

struct PageInfo {
  std::string site_title;   // the crate, or the title given
  std::string source_name;  // "src/lib.rs"
  std::string index_href;   // empty when there is no index
  std::vector<MenuEntry> menu;
  std::size_t menu_more = 0;  // files of the site the menu leaves out
  LinkResolver resolve_link;  // for the docs' links; empty: links as written
  std::vector<DocLink>* links = nullptr;  // when given, gets every link the docs asked about
  PageCode code;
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

// The Content-Security-Policy of pages that load the site's own files: no
// script at all.
inline constexpr std::string_view site_policy =
    "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'";

}  // namespace page
