// The crates of a site as cargo describes them: what `cargo metadata
// --format-version 1` prints, read into plain records, and the packages a
// run documents picked from them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace page {

// Which dependency edges lead to more packages than the workspace's members.
enum class DependencyScope {
  Members,  // none: the members alone
  Normal,   // --deps: what the members need to build, transitively
  All,      // --all-deps: build and dev dependencies too
};

enum class DependencyKind { Normal, Build, Dev };

struct CrateTarget {
  std::string name;      // the crate's name in code, "cfg_if"
  std::string src_path;  // its root file, absolute
  bool is_lib = false;   // lib, rlib, proc-macro and the like; else a bin
};

// An edge of the resolved graph: `name` is how the dependent's code names
// the dependency, with its rename and '-' already turned to '_'.
struct CrateDependency {
  std::size_t package = 0;  // index in CargoGraph::packages
  std::string name;
  DependencyKind kind = DependencyKind::Normal;
};

struct CargoPackage {
  std::string id;
  std::string name;
  std::string version;
  std::string description;   // empty when there is none
  std::string license;       // the SPDX expression, or "" ("see FILE" when only a licence file is named)
  std::string readme;        // absolute path, or empty
  std::string manifest_dir;  // the folder of its Cargo.toml, absolute
  bool member = false;
  bool from_registry = false;  // not a path dependency
  std::vector<CrateTarget> targets;        // lib first, then bins, in cargo's order
  std::vector<CrateDependency> dependencies;  // resolved edges, in cargo's order
};

struct CargoGraph {
  std::vector<CargoPackage> packages;  // the ones picked, members first, then by name and version
  std::string workspace_root;
  std::string target_directory;
  std::string error;  // set when the text is not cargo's metadata
};

// Reads cargo's JSON and keeps the members and, by `scope`, the packages
// they reach. Edges to packages not kept are dropped.
CargoGraph read_cargo_metadata(std::string_view json, DependencyScope scope);

}  // namespace page
