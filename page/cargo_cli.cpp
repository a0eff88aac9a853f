/*
 * Reads the command line in one pass from left to right, trying each word as a plain flag first
 * and then as an option with a value. The first wrong word ends the pass with an error, leaving
 * the options only partly filled. What depends on more than one word, the scope, is settled after
 * the loop.
 */
#include "page/cargo_cli.h"

#include "page/option_words.h"

namespace page {

ParsedCargoOptions parse_cargo_options(const std::vector<std::string_view>& args) {
  ParsedCargoOptions parsed;
  CargoOptions& o = parsed.options;
  // Skipped only as the very first word; further on, a bare "leafpress" is an unexpected argument.
  std::size_t i = !args.empty() && args[0] == "leafpress" ? 1 : 0;
  bool deps = false, all_deps = false;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    struct Flag {
      std::string_view name;
      bool* value;
    };
    const Flag flags[] = {{"--deps", &deps},         {"--all-deps", &all_deps}, {"--offline", &o.offline},
                          {"--force", &o.force},
                          {"-v", &o.verbose},        {"--verbose", &o.verbose}, {"-h", &o.help},
                          {"--help", &o.help}};
    bool matched = false;
    for (const Flag& f : flags) {
      if (arg == f.name) {
        *f.value = true;
        matched = true;
      }
    }
    if (matched) continue;
    // Options with a value: "-o DIR", "-oDIR", "--output DIR", "--output=DIR".
    struct Valued {
      std::string_view shortname, longname;
      std::string* text;
    };
    // Made afresh for each word: these two values need more work than a copy, and their addresses
    // tell below which option was matched.
    std::string jobs_text, only_text;
    const Valued valued[] = {{"-o", "--output", &o.output_dir},
                             {"-t", "--title", &o.title},
                             {"-j", "--jobs", &jobs_text},
                             {"", "--manifest-path", &o.manifest_path},
                             {"", "--only", &only_text}};
    const Valued* which = nullptr;
    std::string_view value;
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
      parsed.error = arg.starts_with("-") ? "unknown option " + std::string(arg)
                                          : "unexpected argument " + std::string(arg);
      return parsed;
    }
    // An empty output_dir, title or manifest_path already means the default, so an empty value
    // given on purpose is refused.
    if (value.empty()) {
      parsed.error = std::string(which->longname) + " is empty";
      return parsed;
    }
    *which->text = value;
    // Each --only adds a name, while a repeated -o, -t, -j or --manifest-path replaces the earlier
    // value.
    if (which->text == &only_text) o.only.push_back(only_text);
    if (which->text == &jobs_text) {
      o.jobs = parse_jobs(value);
      // 0 is how CargoOptions says one job per core, so it can't also be asked for by number.
      if (o.jobs == 0) {
        parsed.error = "-j needs a positive number";
        return parsed;
      }
    }
  }
  // --all-deps wins over --deps, whichever comes first.
  o.scope = all_deps ? DependencyScope::All : deps ? DependencyScope::Normal : DependencyScope::Members;
  return parsed;
}

}  // namespace page
