// A site of the crates cargo described: each crate's files found as its
// module tree, its pages in a folder of its own ("name-version/"), its index
// with its README, the top page listing the crates, each crate's item table
// and the search index over all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "page/cargo_metadata.h"

namespace page {

struct CrateSiteOptions {
  std::string output_dir;
  std::string title;  // empty: the workspace's folder name
  unsigned jobs = 0;  // 0: one per core
  bool force = false; // write into a folder that holds files the tool did not write
  // The packages to build; the others are kept from an earlier run into the
  // same folder (their tables read back), or left out when they have none.
  // Empty: every one is built.
  std::vector<std::string> only;
};

// Where a run's time went, in seconds, and how much it read.
struct CrateSiteFigures {
  double modules = 0;  // finding the module trees
  double pages = 0;    // the source pages
  double rest = 0;     // crate indexes, item tables, search index, top page
  std::size_t files = 0;
  std::uint64_t bytes = 0;  // of Rust read
};

// Writes the site; the exit status (0, or status_failed when a crate or a
// page could not be made). Problems go to standard error as they are found.
int build_crate_site(const CargoGraph& graph, const CrateSiteOptions& options, CrateSiteFigures& figures);

}  // namespace page
