#include "page/cli.h"

#include <charconv>

namespace page {

ParsedOptions parse_options(const std::vector<std::string_view>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool only_paths = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (only_paths || arg.empty() || arg[0] != '-' || arg == "-") {
      if (arg == "-") {
        parsed.error = "standard input is read when no FILE is given";
        return parsed;
      }
      o.paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_paths = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    // Options with a value: "-o DIR", "-oDIR", "--output DIR", "--output=DIR".
    struct Valued {
      std::string_view shortname, longname;
    };
    static constexpr Valued valued[] = {{"-o", "--output"}, {"-t", "--title"}, {"-j", "--jobs"}};
    std::string_view value;
    const Valued* which = nullptr;
    for (const Valued& v : valued) {
      if (arg == v.shortname || arg == v.longname) {
        if (i + 1 == args.size()) {
          parsed.error = std::string(arg) + " needs a value";
          return parsed;
        }
        value = args[++i];
      } else if (arg.starts_with(v.longname) && arg.size() > v.longname.size() && arg[v.longname.size()] == '=') {
        value = arg.substr(v.longname.size() + 1);
      } else if (arg.starts_with(v.shortname) && !arg.starts_with("--") && arg.size() > 2) {
        value = arg.substr(2);
      } else {
        continue;
      }
      which = &v;
      break;
    }
    if (which == nullptr) {
      parsed.error = "unknown option " + std::string(arg);
      return parsed;
    }
    if (which->shortname == "-o") {
      if (value.empty()) {
        parsed.error = "the output folder is empty";
        return parsed;
      }
      o.output_dir = value;
    } else if (which->shortname == "-t") {
      o.title = value;
    } else {
      unsigned jobs = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
      if (ec != std::errc() || end != value.data() + value.size() || jobs == 0) {
        parsed.error = "-j needs a positive number";
        return parsed;
      }
      o.jobs = jobs;
    }
  }
  if (o.help) return parsed;
  if (o.output_dir.empty() && o.paths.size() > 1) {
    parsed.error = "several paths need -o DIR";
  } else if (!o.output_dir.empty() && o.paths.empty()) {
    parsed.error = "-o DIR needs at least one PATH";
  }
  return parsed;
}

}  // namespace page
