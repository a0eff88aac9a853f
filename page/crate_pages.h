// The pages a site of several crates has beside its source pages: the top
// page listing the crates, and each crate's own index with its README and
// its files as the module tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace page {

struct CrateListEntry {
  std::string href;     // the crate's index, from the top page
  std::string name;     // the package's name
  std::string version;
  std::string summary;  // HTML text: the description, else the crate docs' first sentence
  std::string license;
  bool member = false;  // of the workspace, else a dependency
};

void render_crate_list(const std::vector<CrateListEntry>& crates, std::string_view title, std::string& out);

struct ModuleLine {
  std::string name;         // "parse", or the target's name for a root
  std::string path;         // "parse::lexer"
  std::string href;         // from the crate's index; empty when the module has no page
  std::string source_name;  // "src/parse.rs"; "" for an inline module
  std::string summary;      // HTML text
  std::size_t depth = 0;
  bool is_root = false;
  bool is_lib = false;      // the root of the library
};

struct DependencyLink {
  std::string name;   // as the crate's code names it
  std::string label;  // "cfg-if 1.0.0"
  std::string href;   // from the crate's index
  std::string kind;   // "", "build" or "dev"
  bool renamed = false;  // named otherwise than its library is
};

struct CrateIndexInfo {
  std::string name;
  std::string version;
  std::string license;
  std::string description;  // plain text
  std::string readme_html;  // rendered; empty when there is no README
  std::string top_href;     // the site's top page
  std::string prefix;       // from the crate's index to the site's top folder, "../"
  std::vector<ModuleLine> modules;
  std::vector<DependencyLink> dependencies;
  bool search = true;
};

void render_crate_index(const CrateIndexInfo& crate, std::string& out);

}  // namespace page
