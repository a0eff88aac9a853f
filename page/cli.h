// The command line of leafpress-page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace page {

inline constexpr std::string_view usage_text =
    "usage: leafpress-page [-t TITLE] [FILE.rs] > PAGE.html\n"
    "       leafpress-page [-t TITLE] [-j JOBS] [--force] -o DIR PATH...\n";

// --help: the usage, each option on a line, and where the manual is; the
// installed manual page's path when it was found beside the program.
std::string help_text(const std::string& installed_manual);

// The manual page installed beside the program at `program_path`
// (PREFIX/bin/leafpress-page: PREFIX/share/man/man1/leafpress-page.1.gz),
// or empty when there is none.
std::string installed_manual(const std::string& program_path);

struct Options {
  std::string output_dir;          // empty: one page to standard output
  std::string title;               // empty: from Cargo.toml or the folder's name
  std::vector<std::string> paths;  // files and folders; none: standard input
  unsigned jobs = 0;               // 0: one per core
  bool force = false;              // write into DIR whatever it holds
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // set for a wrong use
};

ParsedOptions parse_options(const std::vector<std::string_view>& args);

}  // namespace page
