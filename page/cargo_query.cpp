/*
 * Runs cargo once or twice and turns the outcome into either JSON or an error message. The online
 * command is built first and then copied with --offline added, so the two runs differ in that flag
 * alone. A second run replaces the first result whole, so the output or error reported is that of
 * the last run.
 */
#include "page/cargo_query.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "page/run_command.h"

namespace page {
namespace {

// A CARGO variable that is set but empty counts as unset.
std::string cargo_program() {
  const char* cargo = std::getenv("CARGO");
  return cargo != nullptr && *cargo != '\0' ? std::string(cargo) : std::string("cargo");
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

CargoAnswer ask_cargo(const CargoOptions& options) {
  CargoAnswer answer;
  std::vector<std::string> argv = {cargo_program(), "metadata", "--format-version", "1"};
  if (options.scope == DependencyScope::Members) argv.push_back("--no-deps");
  if (!options.manifest_path.empty()) {
    argv.push_back("--manifest-path");
    argv.push_back(options.manifest_path);
  }
  std::vector<std::string> offline = argv;
  offline.push_back("--offline");
  const auto started = std::chrono::steady_clock::now();
  CommandResult result = run_command(offline);
  // Cargo's words when offline mode stood in its way.
  const bool needs_network = result.status != 0 && result.failure.empty() &&
                             result.err.find("offline") != std::string::npos;
  // When the user asked for offline, the first failure stands and cargo's own message becomes the
  // error.
  if (needs_network && !options.offline) {
    answer.note = "cargo needs the network to resolve the dependencies; asking it again online";
    result = run_command(argv);
  }
  answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result.failure.empty()) {
    answer.error = "cannot run " + argv[0] + ": " + result.failure;
  } else if (result.status != 0) {
    answer.error = trimmed(result.err);
    // Cargo may fail without a word on stderr; this keeps a failed run from returning an empty
    // error.
    if (answer.error.empty()) answer.error = argv[0] + " metadata failed";
  } else {
    answer.json = std::move(result.out);
  }
  return answer;
}

}  // namespace page
