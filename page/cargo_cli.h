// The command line of cargo-leafpress, run as `cargo leafpress`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/cargo_metadata.h"

namespace page {

inline constexpr std::string_view cargo_usage_text =
    "usage: cargo leafpress [--deps | --all-deps] [-o DIR] [-t TITLE] [-j JOBS]\n"
    "                       [--manifest-path PATH] [--only NAME]... [--offline] [--force] [-v]\n";

struct CargoOptions {
  DependencyScope scope = DependencyScope::Members;
  std::string output_dir;     // empty: target/leafpress of the workspace
  std::string title;          // empty: the workspace's folder name, or its one crate
  std::string manifest_path;  // empty: cargo looks from the current folder up
  std::vector<std::string> only;  // the packages to build, the others kept from DIR; empty: all
  unsigned jobs = 0;          // 0: one per core
  bool offline = false;       // never ask cargo to use the network
  bool force = false;         // write into DIR whatever it holds
  bool verbose = false;       // report what was done and how long it took
  bool help = false;
};

struct ParsedCargoOptions {
  CargoOptions options;
  std::string error;  // set for a wrong use
};

// The arguments after the program's name; cargo's own "leafpress" first, when
// run as a subcommand, is skipped.
ParsedCargoOptions parse_cargo_options(const std::vector<std::string_view>& args);

}  // namespace page
