// The command line of leafpress-page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace page {

inline constexpr std::string_view usage_text =
    "usage: leafpress-page [-t TITLE] [FILE.rs] > PAGE.html\n"
    "       leafpress-page [-t TITLE] [-j JOBS] -o DIR PATH...\n";

struct Options {
  std::string output_dir;          // empty: one page to standard output
  std::string title;               // empty: from Cargo.toml or the folder's name
  std::vector<std::string> paths;  // files and folders; none: standard input
  unsigned jobs = 0;               // 0: one per core
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // set for a wrong use
};

ParsedOptions parse_options(const std::vector<std::string_view>& args);

}  // namespace page
