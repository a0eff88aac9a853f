// Runs every golden Markdown case beside the checkout through the renderer.
//
//   markdown_golden                  check: fail on any case that fails; exit
//                                    77 (a skip to ctest) without the cases
//   markdown_golden --examples DIR   check the example cases kept in the repository
//   markdown_golden --failures [P]   list the failing cases (whose name starts with P)
//   markdown_golden --show NAME...   input, expected and actual output of cases
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "markdown/markdown.h"
#include "tests/support/run_process.h"

namespace {

constexpr int exit_skipped = 77;  // the test's SKIP_RETURN_CODE

struct GoldenCase {
  std::string name;  // folder/NAME
  std::string input_path;
  std::string expected_path;
};

const char* const golden_folders[] = {"markdown-cases", "markdown-corpus"};

// NAME.md and NAME.html in one folder.
std::vector<GoldenCase> cases_in(const std::string& dir, const std::string& label) {
  std::vector<GoldenCase> cases;
  for (const std::string& name : test_support::list_files(dir, ".md"))
    cases.push_back({label + "/" + name, dir + "/" + name + ".md", dir + "/" + name + ".html"});
  return cases;
}

std::vector<GoldenCase> load_cases(const std::string& shared) {
  std::vector<GoldenCase> cases;
  for (const char* folder : golden_folders) {
    const std::vector<GoldenCase> more = cases_in(shared + "/" + folder, folder);
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

bool passes(const GoldenCase& c, std::string* actual = nullptr) {
  const std::string output = markdown::render(test_support::read_file(c.input_path));
  if (actual) *actual = output;
  return output == test_support::read_file(c.expected_path);
}

void show(const GoldenCase& c) {
  std::string actual;
  const bool ok = passes(c, &actual);
  const std::string expected = test_support::read_file(c.expected_path);
  std::cout << "=== " << c.name << (ok ? " (passes)" : " (FAILS)") << "\n--- input\n"
            << test_support::visible(test_support::read_file(c.input_path)) << "\n--- expected\n"
            << test_support::visible(expected) << "\n--- actual\n" << test_support::visible(actual) << "\n";
  if (!ok) {
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const std::size_t at = static_cast<std::size_t>(diff.first - expected.begin());
    const std::size_t from = at > 40 ? at - 40 : 0;
    std::cout << "--- first difference at byte " << at << "\nexpected: "
              << test_support::visible(expected.substr(from, 80)) << "\nactual:   "
              << test_support::visible(actual.substr(std::min(from, actual.size()), 80)) << "\n";
  }
}

// Every case must pass; the first failures are shown whole.
int check(const std::vector<GoldenCase>& cases, const std::string& what) {
  std::size_t passed = 0, failed = 0, shown = 0;
  for (const GoldenCase& c : cases) {
    if (passes(c)) {
      ++passed;
      continue;
    }
    ++failed;
    if (shown++ < 20) show(c);
    else std::cout << "FAILS: " << c.name << "\n";
  }
  std::cout << what << ": " << passed << " passed, " << failed << " failed\n";
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--examples") return check(cases_in(args[1], "examples"), "examples");
  const auto shared = test_support::shared_data_dir();
  if (!shared) {
    std::cout << "skipped: the golden cases are not beside the checkout (" << SHARED_DATA_DIR << ")\n";
    return exit_skipped;
  }
  const std::vector<GoldenCase> cases = load_cases(*shared);

  if (!args.empty() && args[0] == "--show") {
    for (std::size_t i = 1; i < args.size(); ++i)
      for (const GoldenCase& c : cases)
        if (c.name == args[i] || c.name.ends_with("/" + args[i])) show(c);
    return 0;
  }
  if (!args.empty() && args[0] == "--failures") {
    const std::string prefix = args.size() > 1 ? args[1] : "";
    std::size_t failed = 0;
    for (const GoldenCase& c : cases) {
      const std::string bare = c.name.substr(c.name.find('/') + 1);
      if (!c.name.starts_with(prefix) && !bare.starts_with(prefix)) continue;
      if (!passes(c)) {
        std::cout << c.name << "\n";
        ++failed;
      }
    }
    std::cerr << failed << " failing\n";
    return 0;
  }
  return check(cases, "golden");
}
