// One run of leafpress-page: a single page to standard output, or a whole
// site written into a folder. Returns the exit status; nothing here ends the
// process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/cli.h"
#include "page/crate_index.h"
#include "page/page_template.h"
#include "page/site_folder.h"
#include "page/source_tree.h"
#include "page/token_store.h"

namespace page {

inline constexpr int status_failed = 1;  // some input got no page, or output failed
inline constexpr int status_usage = 2;

int run_page(const Options& options);

// What a page of a site gave, for the pages made after them.
struct SitePageFacts {
  bool written = false;
  std::string summary;  // first sentence of the module docs
  // Its items, packed (item_facts.h): kept in the store while the rest of
  // the site is made, in `items` when they could not be.
  std::string items;
  StoredBytes items_stored;
  const TokenStore* store = nullptr;
};

// The page's items, packed, read back from the store if they wait there;
// empty if they cannot be read.
std::string page_items(const SitePageFacts& page);

// A site of crates whose files are found already (cargo-leafpress): each page
// shows its crate's label and links to its crate's index; `finish` writes
// the rest of the site once every page is written (`tables`: each crate's
// table of items), and says whether it could. It may release a crate's
// page facts and table once it is done with them.
struct CrateSiteHooks {
  std::vector<std::string> labels;       // per crate of the tree: "alpha 0.2.0"
  std::vector<std::string> index_pages;  // per crate: its index in the site, "alpha-0.2.0/index.html"
  std::function<bool(int top, std::vector<SitePageFacts>& pages, std::vector<CrateIndex>& tables)> finish;
  // Per crate: the crates of the tree its code names, as it names them, for
  // the docs' links into them (extern_links.h).
  std::vector<std::vector<std::pair<std::string, std::size_t>>> extern_crates;
  // Per crate, when it is not built in this run but kept from an earlier
  // one: its table of links as read from its folder; null when it is built.
  std::vector<const CrateIndex*> kept;
  std::vector<std::string> kept_files;  // the kept crates' files, which the site keeps listing
  std::size_t kept_pages = 0;           // their source pages, for the menus' count of the others
};

// The pages of `tree` into options.output_dir, with the site's assets.
int run_crate_site(const SourceTree& tree, const Options& options, const CrateSiteHooks& hooks);

// The files of a site are written with write_site_file (site_folder.h), so
// that the folder's marker lists them.

}  // namespace page
