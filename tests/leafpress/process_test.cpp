// The real binary: bytes in, and exactly what reaches stdout, stderr and the
// exit status; and fragments arriving while input is still open.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/leafpress/fragments.h"
#include "tests/support/run_process.h"

namespace {

using leafpress_test::code;
using leafpress_test::docs;
using leafpress_test::module_docs;
using test_support::ProcessOptions;
using test_support::run_process;
using test_support::visible;

const std::string binary = LEAFPRESS_BINARY;

const std::string worked_example =
    "//! Crate docs\n"
    "use std::io;\n"
    "\n"
    "/// Adds one.\n"
    "///\n"
    "///     let x = 1;\n"
    "fn add_one(x: i32) -> i32 {\n"
    "    x + 1\n"
    "}\n";

const std::string footnote_html =
    "<p>Text with a note.<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup></p>\n\n"
    "<div class=\"footnotes\">\n<hr/>\n<ol>\n\n<li id=\"fn1\">\n"
    "<p>The note.&nbsp;<a href=\"#fnref1\" rev=\"footnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n";

struct ProcessCase {
  std::string name;
  std::string input;
  std::string out;
  int status;
  std::string err;
};

// The diagnostic names the line of the first bad byte and the byte's place in
// it, both counted from 1.
std::string bad_utf8(std::string_view where) {
  return "leafpress: stream did not contain valid UTF-8 (" + std::string(where) + ")\n";
}

// Many reads' worth of lines, all of one block, before the bad one.
std::string after_many_lines(std::string_view last) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += i % 2 == 0 ? "fn f() {}\n" : "// A comment.\r\n";
  return input + std::string(last);
}

const ProcessCase cases[] = {
    {"worked example", worked_example,
     module_docs("<p>Crate docs</p>\n") + code("use std::io;") +
         docs("<p>Adds one.</p>\n\n<pre><code>let x = 1;\n</code></pre>\n") +
         code("fn add_one(x: i32) -&gt; i32 {\n    x + 1\n}"),
     0, ""},
    {"empty input", "", code(""), 0, ""},
    {"footnotes resolve within their own block",
     "/// Text with a note.[^1]\nfn a() {}\n/// [^1]: The note.\nfn b() {}\n",
     docs("<p>Text with a note.[<sup>1]</sup></p>\n") + code("fn a() {}") + docs("") + code("fn b() {}"), 0, ""},
    {"footnote numbering starts again in each block",
     "/// Text with a note.[^1]\n///\n/// [^1]: The note.\nfn a() {}\n"
     "/// Text with a note.[^1]\n///\n/// [^1]: The note.\nfn b() {}\n",
     docs(footnote_html) + code("fn a() {}") + docs(footnote_html) + code("fn b() {}"), 0, ""},
    {"link references resolve within their own block", "/// [a]: /x\nfn a() {}\n/// see [a]\nfn b() {}\n",
     docs("") + code("fn a() {}") + docs("<p>see [a]</p>\n") + code("fn b() {}"), 0, ""},
    {"invalid UTF-8 on the first line", "\xFF\n", "", 101, bad_utf8("line 1, byte 1")},
    {"invalid UTF-8 drops the block being gathered", "fn a() {}\n/// b\n/// \xC0\xAF\nfn c() {}\n",
     code("fn a() {}"), 101, bad_utf8("line 3, byte 5")},
    {"invalid UTF-8 on a last line without line end", "/// a\nfn b() {}\n\xE2\x82", docs("<p>a</p>\n"), 101,
     bad_utf8("line 3, byte 1")},
    {"invalid UTF-8 after many reads of input", after_many_lines("    let s = \"\xC3\xA9\xE9\";\n"),
     "", 101, bad_utf8("line 100001, byte 16")},
};

TEST(Process, OutputStatusAndDiagnostic) {
  for (const ProcessCase& c : cases) {
    const auto result = run_process(binary, c.input);
    EXPECT_EQ(result.out, c.out) << c.name << "\n" << visible(result.out);
    EXPECT_EQ(result.exit_status, c.status) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
}

TEST(Process, ReadErrorIsAnAbnormalEnd) {
  ProcessOptions options;
  options.stdin_path = "/";  // a directory opens, but cannot be read
  const auto result = run_process(binary, "", options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.err, "leafpress: failed reading stdin: Is a directory (os error 21)\n");
}

TEST(Process, LinesLongerThanAnyReadPassThrough) {
  const std::string word(300000, 'a'), statement(1000000, 'x');
  const auto result = run_process(binary, "/// " + word + "\n" + statement + "<\n");
  EXPECT_EQ(result.out, docs("<p>" + word + "</p>\n") + code(statement + "&lt;"));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Process, ClosedStdinReadsAsEmptyInput) {
  ProcessOptions options;
  options.close_stdin = true;
  const auto result = run_process(binary, "", options);
  EXPECT_EQ(result.out, code(""));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

TEST(Process, FullStdoutIsAnAbnormalEnd) {
  ProcessOptions options;
  options.stdout_path = "/dev/full";
  const auto result = run_process(binary, worked_example, options);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_NE(result.err.find("failed printing to stdout: No space left on device"), std::string::npos) << result.err;
}

TEST(Process, ClosedStdoutDropsTheText) {
  ProcessOptions options;
  options.close_stdout = true;
  const auto result = run_process(binary, worked_example, options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

TEST(Process, ReaderThatGoesAwayIsAnAbnormalEnd) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "/// Doc.\nfn f() {}\n";
  ProcessOptions options;
  options.read_stdout_limit = 1;
  const auto result = run_process(binary, input, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_NE(result.err.find("failed printing to stdout: Broken pipe"), std::string::npos) << result.err;
}

// A child whose stdin stays open for as long as the test wants.
struct OpenChild {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

OpenChild start_child() {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return {pid, in[1], out[0]};
}

void send(const OpenChild& child, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(child.to_child, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until `size` bytes have come or stdout ends. The wait only keeps a
// broken program from hanging the test.
std::string receive(const OpenChild& child, std::size_t size) {
  std::string got;
  char buffer[4096];
  while (got.size() < size) {
    pollfd p{child.from_child, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = read(child.from_child, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Process, EachFragmentComesOutWhileInputIsStillOpen) {
  signal(SIGPIPE, SIG_IGN);
  const OpenChild child = start_child();
  ASSERT_GT(child.pid, 0);
  struct Step {
    std::string sent;
    std::string fragment;  // what must arrive before anything more is sent
  };
  const Step steps[] = {
      {"//! Streamed.\nfn main() {}\n", module_docs("<p>Streamed.</p>\n")},
      {"/// Next.\n", code("fn main() {}")},
  };
  for (const Step& step : steps) {
    send(child, step.sent);
    const std::string got = receive(child, step.fragment.size());
    EXPECT_EQ(got, step.fragment) << visible(step.sent);
  }
  close(child.to_child);
  const std::string last = docs("<p>Next.</p>\n");
  EXPECT_EQ(receive(child, last.size() + 1), last);
  close(child.from_child);
  int status = 0;
  waitpid(child.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
