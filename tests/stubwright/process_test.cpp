// The real binary: bytes in, and exactly what reaches stdout, stderr and the
// exit status. Broken and closed streams and memory exhaustion:
// tests/robustness/fault_test.cpp.
#include <gtest/gtest.h>


#include <string>

#include <re2/re2.h>

#include "tests/support/run_process.h"

namespace {

using test_support::run_process;
using test_support::visible;

const std::string binary = STUBWRIGHT_BINARY;

const std::string clone_foo = "impl Clone for Foo {\n    fn clone(&self) -> Foo {\n        <#...#>\n    }\n}\n";

struct ProcessCase {
  std::string name;
  std::string input;
  std::string out;
  int status;
  std::string err_pattern;  // searched in stderr; empty: stderr must be empty
};

const ProcessCase cases[] = {
    {"skeleton", "impl Clone for Foo {\n", clone_foo, 0, ""},
    {"no final newline", "impl Clone for Foo {", clone_foo, 0, ""},
    {"crlf", "impl Clone for Foo {\r\n", clone_foo, 0, ""},
    {"second line ignored", "impl Clone for Foo {\n\xff\xfe garbage\n", clone_foo, 0, ""},
    {"empty input", "", "Failed to read line\n", 1, ""},
    {"lone newline", "\n", "Invalid impl line\n", 1, ""},
    {"unknown trait", "impl ops::Add for X {\n", "Unknown trait name: ops::Add\n", 1, ""},
    {"needs generic argument", "impl Borrow for X\n", "impl Borrow for X {\nTrait Borrow needs a generic argument\n", 1,
     ""},
    // The first bad byte's place in the line, counted from 1.
    {"invalid utf-8", "impl Clone for Foo\xe2\x80 {\n", "", 101,
     "^stubwright: stream did not contain valid UTF-8 \\(line 1, byte 19\\)\n$"},
    {"surrogate", "impl Clone for \xed\xa0\x80 {\n", "", 101,
     "^stubwright: stream did not contain valid UTF-8 \\(line 1, byte 16\\)\n$"},
    {"invalid utf-8 without newline", "\xc0\xaf", "", 101,
     "^stubwright: stream did not contain valid UTF-8 \\(line 1, byte 1\\)\n$"},
};

TEST(Process, StatusOutputAndDiagnostics) {
  for (const ProcessCase& c : cases) {
    const auto result = run_process(binary, c.input);
    EXPECT_EQ(result.out, c.out) << c.name << "\n" << visible(result.out);
    EXPECT_EQ(result.exit_status, c.status) << c.name;
    if (c.err_pattern.empty())
      EXPECT_EQ(result.err, "") << c.name;
    else
      EXPECT_TRUE(RE2::PartialMatch(result.err, c.err_pattern)) << c.name << ": " << result.err;
  }
}

TEST(Process, AnswersTheFirstLineWhileThePipeStaysOpen) {
  test_support::OpenChild child = test_support::start_child(binary);
  ASSERT_GT(child.pid, 0);
  // The writer keeps its end open: the skeleton and the end of the process
  // must come anyway.
  ASSERT_TRUE(test_support::send(child, "impl Clone for Foo {\npartial second li"));
  EXPECT_EQ(test_support::receive(child, clone_foo.size()), clone_foo);
  EXPECT_TRUE(test_support::stdout_ends(child));  // before its input has ended
  EXPECT_EQ(test_support::finish_child(child), 0);
}

}  // namespace
