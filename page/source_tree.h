// Finds the Rust files a site is made of, and where each one's page goes.
//
// Each PATH is a file or a directory searched for "*.rs", skipping "target"
// and hidden directories. Symbolic links are followed only to files inside
// the same PATH; linked directories are skipped (their files are found where
// they really are, if inside). A page's path is made of the names found
// while walking, never of "." or "..", so it stays inside the output folder.
// Every other path left out on the way is told of, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace page {

struct SourceFile {
  std::string path;        // what to open
  std::string shown;       // the path as the user gave it, for messages
  std::string page;        // the page's path in the site, "src/lib.rs.html"
  std::string source_name; // the path the page shows, "src/lib.rs"
  std::size_t crate = 0;   // index in SourceTree::crates
  std::uint64_t size = 0;
};

struct Crate {
  std::string name;  // package.name, else the folder's name
};

struct Root {
  std::string real;   // the PATH's real path
  std::string shown;  // as given
};

struct SourceTree {
  std::vector<SourceFile> files;  // in page path order
  std::vector<Crate> crates;
  // "PATH: reason" of each path left out: problems are files or folders
  // that could not be read (their files get no page), skipped are those left
  // out by the rules above (a FIFO, a link out of the PATH or to a folder).
  std::vector<std::string> problems;
  std::vector<std::string> skipped;
  std::vector<std::string> missing;  // PATHs given that do not exist, with the reason
  std::vector<Root> roots;           // each PATH given that exists
};

SourceTree find_sources(const std::vector<std::string>& paths);

// The crate name for a file read alone: package.name of the nearest
// Cargo.toml above it, else its folder's name.
std::string crate_name_for_file(const std::string& path);

// The same for a folder: the nearest Cargo.toml in or above it, else its name.
std::string crate_name_for_dir(const std::string& path);

}  // namespace page
