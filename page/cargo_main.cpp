// cargo-leafpress: `cargo leafpress` documents a crate or workspace, and
// with --deps its dependencies, as one site.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "page/cargo_cli.h"
#include "page/cargo_metadata.h"
#include "page/cargo_query.h"
#include "page/crate_site.h"
#include "page/site.h"

namespace {

// The line is put together first so that it goes out in one write, not in pieces that other output
// could split.
void say(std::string_view text) {
  const std::string line = "cargo-leafpress: " + std::string(text) + "\n";
  (void)!write(2, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  // With these two ignored, writing to a closed pipe or past the file size limit fails with an
  // error instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const page::ParsedCargoOptions parsed = page::parse_cargo_options(args);
  // Checked before help, so "-h" beside a wrong option still gives the error and the usage status.
  if (!parsed.error.empty()) {
    say(parsed.error);
    (void)!write(2, page::cargo_usage_text.data(), page::cargo_usage_text.size());
    return page::status_usage;
  }
  const page::CargoOptions& options = parsed.options;
  if (options.help) {
    (void)!write(1, page::cargo_usage_text.data(), page::cargo_usage_text.size());
    return 0;
  }
  const page::CargoAnswer answer = page::ask_cargo(options);
  // The note is shown whether or not cargo's answer also holds an error.
  if (!answer.note.empty()) say(answer.note);
  if (!answer.error.empty()) {
    // Printed without the program's prefix; the line after it says what the failure means here.
    const std::string text = answer.error + "\n";
    (void)!write(2, text.data(), text.size());
    say("cargo could not describe the workspace; nothing written");
    return page::status_failed;
  }
  const page::CargoGraph graph = page::read_cargo_metadata(answer.json, options.scope);
  if (!graph.error.empty()) {
    say(graph.error);
    return page::status_failed;
  }
  page::CrateSiteOptions site;
  // The default needs the target directory from cargo's metadata, so it can't be set while the
  // options are parsed.
  site.output_dir = options.output_dir.empty() ? graph.target_directory + "/leafpress" : options.output_dir;
  site.title = options.title;
  site.jobs = options.jobs;
  site.force = options.force;
  site.only = options.only;
  page::CrateSiteFigures figures;
  const int status = page::build_crate_site(graph, site, figures);
  if (options.verbose) {
    // Counted from the start of main, so it also covers the work between the timed steps, and the
    // parts may add up to less.
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // snprintf cuts the report at 511 characters, so a very long output path costs the end of the
    // line, not memory past the buffer.
    char line[512];
    std::snprintf(line, sizeof line,
                  "%zu crates, %zu files, %.1f MB of Rust into %s in %.3f s: cargo metadata %.3f s, "
                  "module trees %.3f s, pages %.3f s, indexes %.3f s",
                  graph.packages.size(), figures.files, static_cast<double>(figures.bytes) / 1e6,
                  site.output_dir.c_str(), total, answer.seconds, figures.modules, figures.pages, figures.rest);
    say(line);
  }
  return status;
}
