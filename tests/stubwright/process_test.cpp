// The real binary: bytes in, and exactly what reaches stdout, stderr and the
// exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <re2/re2.h>

#include "tests/support/run_process.h"

namespace {

using test_support::ProcessOptions;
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

TEST(Process, FullStdoutIsAnAbnormalEnd) {
  ProcessOptions options;
  options.stdout_path = "/dev/full";
  for (const std::string input : {"impl Clone for Foo {\n", "not a header\n"}) {
    const auto result = run_process(binary, input, options);
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_NE(result.err.find("failed printing to stdout: No space left on device"), std::string::npos) << result.err;
  }
}

TEST(Process, ClosedStdoutDropsTheText) {
  ProcessOptions options;
  options.close_stdout = true;
  const auto ok = run_process(binary, "impl Clone for Foo {\n", options);
  EXPECT_EQ(ok.exit_status, 0);
  EXPECT_EQ(ok.err, "");
  const auto failed = run_process(binary, "nope\n", options);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.err, "");
}

TEST(Process, ClosedStdinReadsAsEmpty) {
  ProcessOptions options;
  options.close_stdin = true;
  const auto result = run_process(binary, "", options);
  EXPECT_EQ(result.out, "Failed to read line\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "");
}

TEST(Process, DirectoryStdinIsAnAbnormalEnd) {
  ProcessOptions options;
  options.stdin_path = "/";
  const auto result = run_process(binary, "", options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_NE(result.err.find("Is a directory"), std::string::npos) << result.err;
}

TEST(Process, ReaderThatGoesAwayGivesStatus101NotASignal) {
  // The header line is the first of the skeleton's lines; after it the pipe is
  // closed, so the next line's write fails.
  ProcessOptions options;
  options.read_stdout_limit = 1;
  std::string input = "impl IntoIterator for ";
  input += std::string(200000, 'X') + " {\n";
  const auto result = run_process(binary, input, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_NE(result.err.find("failed printing to stdout: Broken pipe"), std::string::npos) << result.err;
}

// Reads from fd until `want` bytes arrived or 10 s passed.
std::string read_some(int fd, std::size_t want) {
  std::string got;
  char buffer[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Process, AnswersTheFirstLineWhileThePipeStaysOpen) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const std::string line = "impl Clone for Foo {\npartial second li";
  ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  // The writer keeps its end open: the skeleton and the end of the process
  // must come anyway.
  EXPECT_EQ(read_some(out[0], clone_foo.size() + 1), clone_foo);
  int status = 0;
  pollfd p{out[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 10000), 1);  // end of stdout: the process is gone
  close(in[1]);
  close(out[0]);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Process, ExhaustedMemoryIsReportedWithTheRequestedSize) {
  if (test_support::under_address_sanitizer) {
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
  }
  ProcessOptions options;
  options.memory_limit = 96L << 20;
  const auto result = run_process(binary, std::string(120u << 20, 'a'), options);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(RE2::PartialMatch(result.err, "^memory allocation of [0-9]+ bytes failed\n$"))
      << result.err;
  EXPECT_EQ(result.signal, SIGABRT);
}

}  // namespace
