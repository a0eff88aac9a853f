// Every NAME.rs of the shared Rust corpus through the real binary, against
// NAME.html beside it (and the exit status that EXIT-STATUS.txt gives, 0 when
// it names none). Every file that differs is a failure of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

using test_support::visible;

// Feeds each corpus file to the built program and compares stdout and exit status with the stored
// expectations. A mismatch in the output is reduced to a short line diff: equal lines at both ends
// are stripped, the middle is aligned by longest common subsequence, and the first changes are
// printed. Missing data skips the test, while a differing file is reported and the loop goes on.
const std::string binary = LEAFPRESS_BINARY;

// Each line keeps its '\n', so "a\nb" gives "a\n" and "b", and a missing final line end counts as
// a difference. Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t nl = text.find('\n', from);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

// A line diff: "-" expected, "+" actual, with a line of context around each
// change; the first few changes only, each cut short when long.
std::string line_diff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> a = split_lines(expected), b = split_lines(actual);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The bound leaves out the lines already counted in head, so that no line is counted twice. With
  // two equal lines expected and one actual, head is 1, tail stays 0, and one line remains as
  // removed.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

  // The edit script of the middle: ' ' both, '-' expected only, '+' actual only.
  std::vector<std::pair<char, std::size_t>> script;  // kind, index into a or b
  // The table needs about n * m cells, so the limit allows some 2000 by 2000 lines. Beyond it the
  // whole middle is shown as removed, then added.
  if (n * m <= 4'000'000) {
    // lcs[i][j] is the length of the longest common subsequence of what follows i and j. The extra
    // row and column of zeros stand for an empty rest, and filling runs backwards because each
    // cell reads its later neighbours.
    std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::size_t i = 0, j = 0;
    // Equal lines advance both sides; otherwise the step that keeps the longer common rest wins. A
    // tie takes the expected line first, so a replaced line reads as '-' and then '+'.
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        script.push_back({' ', head + i++});
        ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        script.push_back({'-', head + i++});
      } else {
        script.push_back({'+', head + j++});
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) script.push_back({'-', head + i});
    for (std::size_t j = 0; j < m; ++j) script.push_back({'+', head + j});
  }

  std::ostringstream diff;
  const auto line_of = [&](char kind, std::size_t index) { return kind == '+' ? b[index] : a[index]; };
  // Entries of kind ' ' and '-' move the expected line number on; '+' does not, having no line
  // there.
  std::size_t changes = 0, k = 0, line = head;  // line: number of the expected line at k, from 0
  if (head > 0) diff << "  " << visible(a[head - 1]);
  while (k < script.size() && changes < 3) {
    if (script[k].first == ' ') {
      ++k;
      ++line;
      continue;
    }
    diff << "@@ expected line " << line + 1 << " @@\n";
    std::size_t minus = 0, plus = 0;
    for (; k < script.size() && script[k].first != ' '; ++k) {
      const char kind = script[k].first;
      std::size_t& shown = kind == '-' ? minus : plus;
      if (kind == '-') ++line;
      // The counter runs on past the limit, so 15 removed lines print 12 and then "3 more".
      if (shown++ < 12) diff << kind << ' ' << visible(line_of(kind, script[k].second));
    }
    if (minus > 12) diff << "  (" << minus - 12 << " more expected lines)\n";
    if (plus > 12) diff << "  (" << plus - 12 << " more actual lines)\n";
    // k stays on this context line, and the next round skips and counts it. After the script's
    // end, the context is the first line of the common tail.
    if (k < script.size()) diff << "  " << visible(a[script[k].second]);
    else if (tail > 0) diff << "  " << visible(a[a.size() - tail]);
    ++changes;
  }
  // Stripping the tail means the script never ends in a common line, so anything left here
  // contains another change.
  if (k < script.size()) diff << "(later changes not shown)\n";
  return diff.str();
}

// NAME -> exit status, for the files whose status is not 0.
std::map<std::string, int> expected_statuses(const std::string& dir) {
  std::map<std::string, int> statuses;
  // If the file cannot be opened, the loop reads nothing and every status is expected to be 0.
  std::ifstream in(dir + "/EXIT-STATUS.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // A line "bad", tab, "101" maps "bad" to 101. A repeated name takes its last value.
    statuses[line.substr(0, tab)] = std::atoi(line.c_str() + tab + 1);
  }
  return statuses;
}

TEST(RustCorpus, EveryFileGivesItsExpectedOutput) {
  const auto shared = test_support::shared_data_dir();
  if (!shared) GTEST_SKIP() << "the shared data is not beside the checkout (" << SHARED_DATA_DIR << ")";
  const std::string dir = *shared + "/rust-corpus";
  const std::vector<std::string> names = test_support::list_files(dir, ".rs");
  if (names.empty()) GTEST_SKIP() << "no Rust corpus in " << dir;
  const std::map<std::string, int> statuses = expected_statuses(dir);

  std::size_t failed = 0;
  for (const std::string& name : names) {
    test_support::ProcessOptions options;
    // The child's input comes from this path, so the input string passed below is empty.
    options.stdin_path = dir + "/" + name + ".rs";
    const auto result = test_support::run_process(binary, "", options);
    const std::string expected = test_support::read_file(dir + "/" + name + ".html");
    const auto status = statuses.find(name);
    const int expected_status = status == statuses.end() ? 0 : status->second;
    if (result.out == expected && result.exit_status == expected_status) continue;
    ++failed;
    std::string report;
    if (result.exit_status != expected_status)
      report += "exit status " + std::to_string(result.exit_status) + ", expected " +
                std::to_string(expected_status) + "; stderr: " + result.err + "\n";
    if (result.out != expected) report += line_diff(expected, result.out);
    // This failure is not fatal, so the remaining files still run.
    ADD_FAILURE() << name << ".rs:\n" << report;
  }
  std::cout << names.size() - failed << " of " << names.size() << " files pass\n";
}

}  // namespace
