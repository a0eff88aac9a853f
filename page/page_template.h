// The HTML of one page and of the site's index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/block_collector.h"
#include "page/code_column.h"
#include "page/docs_html.h"
#include "page/highlight.h"
#include "page/rust_items.h"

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
  bool search = false;        // the site has a search index: a search box on the page
};

// The code side of a page: the file's text and what its syntax tree gave.
struct PageCode {
  std::string_view source;                          // the text the blocks were split from
  const FileItems* items = nullptr;                 // none: no items listed
  const std::vector<CodeToken>* tokens = nullptr;   // none: code without colours
  NameLinker link_name;                             // empty: names not linked
  std::string note;                                 // shown above the code when set
  TokenFeed* token_feed = nullptr;                  // instead of tokens: they come a run at a time
};

// An item of the page, for the site's search and item tables.
struct PageItemFact {
  std::string kind;     // item_kind_label: "fn", "struct", "method"...
  std::string name;
  std::string anchor;   // its id on the page
  std::string summary;  // first sentence of the docs right above it, HTML text; may be empty
  std::string scope;    // what holds it in the file: inline modules, then its type or trait: "inner::Foo"
};

struct PageInfo {
  std::string site_title;   // the crate, or the title given
  std::string source_name;  // "src/lib.rs"
  std::string index_href;   // empty when there is no index
  std::vector<MenuEntry> menu;
  std::size_t menu_more = 0;  // files of the site the menu leaves out
  LinkResolver resolve_link;  // for the docs' links; empty: links as written
  std::vector<DocLink>* links = nullptr;  // when given, gets every link the docs asked about
  std::vector<PageItemFact>* item_facts = nullptr;  // when set, gets the page's items
  PageCode code;
};

// The page's <head>, up to and with "</head>\n": its policy, title, stylesheet,
// and the search script when assets.search.
void append_head(std::string_view title, const PageAssets& assets, std::string& out);

// The header's label: the site (a link to site_href when there is one) and
// what the page shows (a file's name, a count).
void append_page_label(std::string_view site_href, std::string_view site, std::string_view file, std::string& out);

// The text of the doc blocks that document the same item as blocks[at],
// cut from it by attribute lines only (`#[cfg_attr(x, doc = "")]`): rustdoc
// reads them as one text, for reference definitions.
std::string neighbour_docs(const std::vector<Block>& blocks, std::size_t at);

// Appends the page to out, handing it to `flush` a piece at a time when
// given (what is left at the end stays in out); `summary` gets the first
// sentence of the module documentation, for the index.
void render_page(const std::vector<Block>& blocks, const PageInfo& info, const PageAssets& assets,
                 std::string& out, std::string& summary, const PageFlush* flush = nullptr);

struct IndexEntry {
  std::string href;
  std::string label;
  std::string summary;  // HTML text
  std::string crate;
};

void render_index(const std::vector<IndexEntry>& entries, std::string_view title, std::string& out);

// The <head> of a page, for the site's other pages.
void append_page_head(std::string_view title, const PageAssets& assets, std::string& out);

// The search box and the list of its results, shown once the search script runs.
void append_search_box(const PageAssets& assets, std::string& out);

// The Content-Security-Policy of pages that load the site's own files: no
// script, but for a site's search.
inline constexpr std::string_view site_policy =
    "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'";
inline constexpr std::string_view site_policy_with_search =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; base-uri 'none'; "
    "form-action 'none'";

}  // namespace page
