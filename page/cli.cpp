/*
 * Turns the argument list into options and supplies the help text. The arguments are walked once
 * from left to right, and the walk stops at the first wrong one. Rules that join several options,
 * such as several paths needing an output folder, are checked after the walk, since options and
 * paths may come in any order. After an error the options hold whatever was read up to then, so
 * the error has to be looked at first.
 */
#include "page/cli.h"

#include <sys/stat.h>

#include "page/option_words.h"

namespace page {

std::string help_text(const std::string& installed_manual) {
  std::string text(usage_text);
  text +=
      "\n"
      "Makes documentation pages of Rust source, the docs beside the code. With one\n"
      "FILE.rs, or none to read standard input, one page that needs no other file\n"
      "goes to standard output; with -o, a site of one page per *.rs file below\n"
      "each PATH, and an index.\n"
      "\n"
      "  -o, --output DIR   write the site into DIR, which must be missing, empty or\n"
      "                     a site that leafpress-page wrote (only its files are replaced)\n"
      "  -t, --title TITLE  the site's name (default: package.name in the nearest\n"
      "                     Cargo.toml, else the folder's name)\n"
      "  -j, --jobs JOBS    render at most JOBS files at once (default: one per core)\n"
      "      --force        write into DIR even when it holds other files, or the sources\n"
      "  -h, --help         print this help and exit\n"
      "\n"
      "The manual: man leafpress-page";
  if (!installed_manual.empty()) {
    text += " (";
    text += installed_manual;
    text += ")";
  }
  text += "\n";
  return text;
}

std::string installed_manual(const std::string& program_path) {
  std::string prefix = program_path;
  // Drops the last two parts of the path: "/usr/local/bin/leafpress-page" becomes "/usr/local". A
  // path with fewer than two slashes, such as a bare program name, gives no manual.
  for (int up = 0; up < 2; ++up) {
    const std::size_t slash = prefix.rfind('/');
    if (slash == std::string::npos) return {};
    prefix.resize(slash);
  }
  const std::string manual = prefix + "/share/man/man1/leafpress-page.1.gz";
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as installed.
  return stat(manual.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? manual : std::string();
}

ParsedOptions parse_options(const std::vector<std::string_view>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool only_paths = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The empty test comes before arg[0], which must not be read on an empty view; an empty
    // argument is taken as a path. After "--" words such as "-x" are paths too, but a lone "-" is
    // refused even there.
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
      // Does not return at once, so a wrong option later on the line is still reported as an
      // error.
      o.help = true;
      continue;
    }
    if (arg == "--force") {
      o.force = true;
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
      const OptionValue got = take_option_value(args, i, v.shortname, v.longname, value);
      if (got == OptionValue::Missing) {
        parsed.error = std::string(arg) + " needs a value";
        return parsed;
      }
      if (got == OptionValue::Taken) {
        which = &v;
        break;
      }
    }
    if (which == nullptr) {
      parsed.error = "unknown option " + std::string(arg);
      return parsed;
    }
    // A repeated option overwrites the earlier value: "-o a -o b" writes to b. Paths add up
    // instead.
    if (which->shortname == "-o") {
      if (value.empty()) {
        parsed.error = "the output folder is empty";
        return parsed;
      }
      o.output_dir = value;
    } else if (which->shortname == "-t") {
      o.title = value;
    } else {
      o.jobs = parse_jobs(value);
      // Zero is refused because in Options it stands for one job per core, so after a good parse
      // it can only mean that -j was not given.
      if (o.jobs == 0) {
        parsed.error = "-j needs a positive number";
        return parsed;
      }
    }
  }
  // Help skips the checks below, so it works along with paths that would need -o.
  if (o.help) return parsed;
  if (o.output_dir.empty() && o.paths.size() > 1) {
    parsed.error = "several paths need -o DIR";
  } else if (!o.output_dir.empty() && o.paths.empty()) {
    parsed.error = "-o DIR needs at least one PATH";
  }
  return parsed;
}

}  // namespace page
