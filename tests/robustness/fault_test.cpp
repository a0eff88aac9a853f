// Fault tests of the real binaries: broken and closed standard streams,
// invalid UTF-8, memory exhaustion, endless and huge input. Whatever happens,
// a run ends with a defined status, says why on stderr, and what it wrote
// before stays written, without a partial line after it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <utility>

#include "markdown/markdown.h"
#include "tests/support/run_process.h"

namespace {

using test_support::has_sanitizer_report;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::repeated_input;
using test_support::run_process;

constexpr bool sanitized = PROGRAMS_SANITIZED != 0;
// Sanitized binaries are several times slower: the size classes shrink so the
// suite stays quick, the shapes stay the same.
// (bench/robustness/ runs them at 100 MB and more.)
constexpr std::size_t big = sanitized ? std::size_t{4} << 20 : std::size_t{32} << 20;

const std::string stubwright = STUBWRIGHT_PROGRAM;
const std::string leafpress = LEAFPRESS_PROGRAM;

// Aborting programs must not leave core files behind.
[[maybe_unused]] const bool no_core_files = [] {
  const rlimit none{0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0;
}();

constexpr std::string_view clone_header = "impl Clone for Foo {\n";
constexpr std::string_view clone_skeleton =
    "impl Clone for Foo {\n"
    "    fn clone(&self) -> Foo {\n"
    "        <#...#>\n"
    "    }\n"
    "}\n";

std::string doc_fragment(std::string_view markdown_text, bool module = false) {
  return std::string("<div class=\"") + (module ? "docs module" : "docs") + "\">" +
         markdown::render(markdown_text) + "</div>\n";
}
std::string code_fragment(std::string_view escaped_text) {
  return "<pre class=\"code\">" + std::string(escaped_text) + "</pre>\n";
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Input made while the program runs, of any size: only the ends of the
// output are kept.
ProcessOptions streamed(std::function<std::string_view()> next_input) {
  ProcessOptions options;
  options.next_input = std::move(next_input);
  options.kept_stdout = 64 * 1024;
  return options;
}

// A run that ended abnormally: status 101, not a signal, and the reason on stderr.
void expect_abnormal_end(const ProcessResult& r, std::string_view reason) {
  EXPECT_EQ(r.exit_status, 101) << "signal " << r.signal << ", stderr: " << r.err;
  EXPECT_TRUE(contains(r.err, reason)) << r.err;
  EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
}

void expect_clean(const ProcessResult& r, int status) {
  EXPECT_EQ(r.exit_status, status) << "signal " << r.signal << ", stderr: " << r.err;
  EXPECT_EQ(r.err, "");
}

// ---- broken and closed streams, memory exhaustion: one table over both ----

enum class Fault {
  FullDisk,          // stdout is /dev/full
  StdoutClosed,      // descriptor 1 not open
  NoReader,          // stdout a pipe whose reader is gone before the start
  ReaderLeaves,      // the reader goes away after the first bytes
  StdinClosed,       // descriptor 0 not open
  BothClosed,        // neither descriptor open
  StdinDirectory,    // stdin opens, but cannot be read
  MemoryLimit,       // the address space is limited to 96 MB
};

constexpr const char* fault_names[] = {"full disk",     "stdout closed",   "no reader",       "reader leaves",
                                       "stdin closed",  "both closed",     "stdin directory", "memory limit"};

struct FaultCase {
  const std::string* program;
  Fault fault;
  std::string input;
  int status;                      // 0 for a death by SIGABRT
  std::optional<std::string> out;  // exactly; nullopt when the reader left early
  std::string err;                 // exactly, after the program's name and ": "
  // The input goes on with `unit` repeated to `size` bytes, made only when
  // the row runs: the memory limit needs some hundred megabytes.
  std::string unit = "";
  std::size_t size = 0;
};

constexpr long memory_limit = 96l << 20;

ProcessOptions options_for(Fault fault) {
  ProcessOptions options;
  switch (fault) {
    case Fault::FullDisk: options.stdout_path = "/dev/full"; break;
    case Fault::StdoutClosed: options.close_stdout = true; break;
    case Fault::NoReader: options.stdout_without_reader = true; break;
    case Fault::ReaderLeaves: options.read_stdout_limit = 1; break;
    case Fault::StdinClosed: options.close_stdin = true; break;
    case Fault::BothClosed: options.close_stdin = options.close_stdout = true; break;
    case Fault::StdinDirectory: options.stdin_path = "/"; break;
    case Fault::MemoryLimit: options.memory_limit = memory_limit; break;
  }
  return options;
}

const std::string no_space = "failed printing to stdout: No space left on device (os error 28)\n";
const std::string broken_pipe = "failed printing to stdout: Broken pipe (os error 32)\n";
const std::string directory = "failed reading stdin: Is a directory (os error 21)\n";
const std::string out_of_memory = "memory allocation of [0-9]+ bytes failed\n";  // a pattern

std::string repeated(std::string_view unit, std::size_t size) {
  std::string text;
  if (unit.empty()) return text;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

std::vector<FaultCase> fault_cases() {
  const std::string docs_and_code = "/// Adds one.\nfn add_one() {}\n";
  const std::size_t huge = std::size_t{120} << 20;
  const std::string long_header = "impl IntoIterator for " + std::string(200000, 'X') + " {\n";
  const std::string docs_unit = "/// Adds *one*.\nfn add_one(x: i32) -> i32 { x + 1 }\n";
  return {
      {&stubwright, Fault::FullDisk, std::string(clone_header), 101, "", no_space},
      {&stubwright, Fault::FullDisk, "not a header\n", 101, "", no_space},
      {&stubwright, Fault::FullDisk, "", 101, "", no_space},
      {&leafpress, Fault::FullDisk, docs_and_code, 101, "", no_space},
      {&leafpress, Fault::FullDisk, "", 101, "", no_space},

      {&stubwright, Fault::StdoutClosed, std::string(clone_header), 0, "", ""},
      {&stubwright, Fault::StdoutClosed, "not a header\n", 1, "", ""},
      {&stubwright, Fault::StdoutClosed, "impl Index for Grid {\n", 1, "", ""},
      {&leafpress, Fault::StdoutClosed, docs_and_code, 0, "", ""},

      {&stubwright, Fault::NoReader, std::string(clone_header), 101, "", broken_pipe},
      {&stubwright, Fault::NoReader, "not a header\n", 101, "", broken_pipe},
      {&stubwright, Fault::NoReader, "", 101, "", broken_pipe},
      {&leafpress, Fault::NoReader, docs_and_code, 101, "", broken_pipe},
      {&leafpress, Fault::NoReader, "", 101, "", broken_pipe},
      // The header line is the first line written; the next one meets the closed pipe.
      {&stubwright, Fault::ReaderLeaves, long_header, 101, std::nullopt, broken_pipe},
      {&leafpress, Fault::ReaderLeaves, "", 101, std::nullopt, broken_pipe, docs_unit, big},

      {&stubwright, Fault::StdinClosed, "", 1, "Failed to read line\n", ""},
      {&stubwright, Fault::BothClosed, "", 1, "", ""},
      {&leafpress, Fault::StdinClosed, "", 0, code_fragment(""), ""},
      {&leafpress, Fault::BothClosed, "", 0, "", ""},
      {&stubwright, Fault::StdinDirectory, "", 101, "", directory},
      {&leafpress, Fault::StdinDirectory, "", 101, "", directory},

      {&stubwright, Fault::MemoryLimit, "", 0, "", out_of_memory, "impl Clone for Foo ", huge},
      // What was printed before stays printed.
      {&leafpress, Fault::MemoryLimit, docs_and_code, 0, doc_fragment("Adds one."), out_of_memory, "let x = 1; ", huge},
      {&leafpress, Fault::MemoryLimit, "", 0, "", out_of_memory, "/// Some *documentation* text.\n", huge},
  };
}

// Runs the rows of the table whose fault is (or is not) the memory limit.
void check_fault_rows(bool memory_limit_rows) {
  for (const FaultCase& c : fault_cases()) {
    if (c.program->empty() || (c.fault == Fault::MemoryLimit) != memory_limit_rows) continue;
    SCOPED_TRACE(*c.program + ", " + fault_names[static_cast<int>(c.fault)] + ", input " +
                 test_support::visible(c.input.substr(0, 60)));
    const ProcessResult r = run_process(*c.program, c.input + repeated(c.unit, c.size), options_for(c.fault));
    if (c.fault == Fault::MemoryLimit) {
      EXPECT_EQ(r.signal, SIGABRT) << "status " << r.exit_status;
      EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    } else {
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_status, c.status) << r.err;
      const std::string name = std::filesystem::path(*c.program).filename().string();
      EXPECT_EQ(r.err, c.err.empty() ? "" : name + ": " + c.err);
    }
    if (c.out) {
      EXPECT_EQ(r.out, *c.out);
    }
    EXPECT_FALSE(has_sanitizer_report(r.err)) << r.err;
  }
}

TEST(StreamFaults, EachEndsWithItsStatusItsMessageAndTheOutputBefore) { check_fault_rows(false); }

TEST(StreamFaults, ExhaustedMemoryAbortsWithTheSizeAndKeepsTheOutputBefore) {
  if (sanitized) GTEST_SKIP() << "a memory limit cannot be set beside the sanitizers' shadow memory";
  check_fault_rows(true);
}

// ---- invalid UTF-8 ----

constexpr std::string_view invalid_utf8 = "stream did not contain valid UTF-8";

TEST(InvalidUtf8, StubwrightFirstLineEndsAbnormallyWithNothingOnStdout) {
  const std::string inputs[] = {
      "\xff\n",
      "impl Clone for Foo\xc3\x28 {\n",      // a broken two-byte sequence mid-line
      "impl Clone for Foo {\xe2\x82",        // a truncated sequence at the very end of input
      "impl Clone for Foo {\xed\xa0\x80\n",  // a surrogate
      "impl Clone for Foo \xc0\xaf{\n",      // an overlong form
      "impl Clone\xf4\x90\x80\x80 for Foo {\n",  // above U+10FFFF
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(test_support::visible(input));
    const ProcessResult r = run_process(stubwright, input);
    expect_abnormal_end(r, invalid_utf8);
    EXPECT_EQ(r.out, "");
  }
}

TEST(InvalidUtf8, StubwrightNeverLooksPastTheFirstLine) {
  const ProcessResult r = run_process(stubwright, std::string(clone_header) + "\xff\xfe\n\xc3");
  expect_clean(r, 0);
  EXPECT_EQ(r.out, clone_skeleton);
}

TEST(InvalidUtf8, LeafpressKeepsTheBlocksPrintedBeforeTheBadLine) {
  const std::string doc = doc_fragment("Adds one.");
  struct Case {
    std::string input;
    std::string out;  // exactly what is printed before the end
  };
  const Case cases[] = {
      {"\xff\n/// Adds one.\nfn add_one() {}\n", ""},
      {"/// Adds \xc3\x28one.\nfn add_one() {}\n", ""},
      {"/// Adds one.\nfn add_one() {}\n\xe2\x28\xa1\nfn two() {}\n", doc},
      {"/// Adds one.\nfn add_one() {}\nlet x = '\xed\xa0\x80';\n", doc},
      // the very end of input: a truncated sequence and no line feed
      {"/// Adds one.\nfn add_one() {}\nfn two() {}\n\xe2\x82", doc},
      // the bad line would end the code block, but is never classified
      {"/// Adds one.\nfn add_one() {}\n/// More\xf0\x9f\x98", doc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test_support::visible(c.input));
    const ProcessResult r = run_process(leafpress, c.input);
    expect_abnormal_end(r, invalid_utf8);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(InvalidUtf8, LeafpressEndsAtABadLineAfterAHugeBlock) {
  std::string input;
  while (input.size() < (4u << 20)) input += "/// Some *documentation* text.\n";
  input += "/// \xff\n";
  const ProcessResult r = run_process(leafpress, input);
  expect_abnormal_end(r, invalid_utf8);
  EXPECT_EQ(r.out, "");
}

// ---- endless and huge input ----

TEST(EndlessInput, StubwrightStopsReadingAfterTheFirstLine) {
  // More input follows for as long as the program takes it: it must end anyway.
  auto rest = repeated_input("more input that is never read\n", SIZE_MAX);
  bool header_given = false;
  const ProcessOptions options = streamed([&]() -> std::string_view {
    if (header_given) return rest();
    header_given = true;
    return clone_header;
  });
  const ProcessResult r = run_process(stubwright, {}, options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, clone_skeleton);
  EXPECT_LT(r.in_bytes, std::size_t{16} << 20);
}

TEST(EndlessInput, StubwrightDoesNotWaitForTheEndOfInput) {
  ProcessOptions options = streamed(repeated_input(std::string(clone_header), clone_header.size()));
  options.keep_stdin_open = true;
  const ProcessResult r = run_process(stubwright, {}, options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, clone_skeleton);
}

TEST(HugeInput, LeafpressStreamsWithFlatMemory) {
  const std::string unit = "/// Adds *one*.\nfn add_one(x: i32) -> i32 { x + 1 }\n";
  const std::string unit_out = doc_fragment("Adds *one*.") + code_fragment("fn add_one(x: i32) -&gt; i32 { x + 1 }");
  const std::size_t units = (sanitized ? std::size_t{8} << 20 : std::size_t{64} << 20) / unit.size();
  ProcessOptions options = streamed(repeated_input(unit, units * unit.size()));
  if (!sanitized) options.memory_limit = memory_limit;
  const ProcessResult r = run_process(leafpress, {}, options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out_bytes, units * unit_out.size());
  EXPECT_EQ(r.out.substr(0, unit_out.size()), unit_out);
  EXPECT_TRUE(r.out_tail.ends_with(unit_out));
  if (!sanitized) {
    EXPECT_LT(r.peak_rss_kb, 32 * 1024) << "peak RSS grows with the input";
  }
}

ProcessResult stream_text(const std::string& program, std::string_view head, std::string unit, std::size_t unit_bytes,
                         std::string_view tail) {
  auto body = repeated_input(std::move(unit), unit_bytes);
  int part = 0;
  const ProcessOptions options = streamed([&, body]() -> std::string_view {
    if (part == 0) {
      part = 1;
      if (!head.empty()) return head;
    }
    if (part == 1) {
      if (std::string_view piece = body(); !piece.empty()) return piece;
      part = 2;
      if (!tail.empty()) return tail;
    }
    return {};
  });
  return run_process(program, {}, options);
}

TEST(HugeInput, LeafpressOneHugeCodeLine) {
  const ProcessResult r = stream_text(leafpress, "", "a<b", big / 3 * 3, "\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out_bytes, big / 3 * 6 + code_fragment("").size());
  EXPECT_TRUE(r.out.starts_with("<pre class=\"code\">a&lt;ba&lt;b"));
  EXPECT_TRUE(r.out_tail.ends_with("a&lt;ba&lt;b</pre>\n"));
}

TEST(HugeInput, LeafpressOneHugeDocumentationLine) {
  const ProcessResult r = stream_text(leafpress, "/// ", "word ", big / 5 * 5, "\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 30), "<div class=\"docs\"><p>word word");
  EXPECT_TRUE(r.out_tail.ends_with("word word</p>\n</div>\n"));
}

TEST(HugeInput, LeafpressOneHugeDocumentationBlock) {
  const std::string line = "/// word word word word\n";
  const ProcessResult r = stream_text(leafpress, "", line, big / line.size() * line.size(), "");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::size_t lines = big / line.size();
  // One paragraph of all the lines: each loses its marker, the last its line feed.
  EXPECT_EQ(r.out_bytes, std::string("<div class=\"docs\"><p>").size() + lines * (line.size() - 4) - 1 +
                             std::string("</p>\n</div>\n").size());
  EXPECT_TRUE(r.out.starts_with("<div class=\"docs\"><p>word word word word\nword"));
  EXPECT_TRUE(r.out_tail.ends_with("word\nword word word word</p>\n</div>\n"));
}

TEST(HugeInput, StubwrightHugeHeaderLine) {
  const std::size_t size = big / 2;
  const ProcessResult r = stream_text(stubwright, "impl Clone for ", "X", size, " {\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::string head = "impl Clone for ", mid = " {\n    fn clone(&self) -> ", tail = " {\n        <#...#>\n    }\n}\n";
  EXPECT_EQ(r.out_bytes, head.size() + size + mid.size() + size + tail.size());
  EXPECT_TRUE(r.out.starts_with(head + "XXXX"));
  EXPECT_TRUE(r.out_tail.ends_with("XXXX" + tail));
}

// Header lines built to make a backtracking matcher try every way to cut
// them; each run must still end with a defined answer.
TEST(HostileInput, StubwrightAdversarialHeaderLines) {
  const std::size_t n = sanitized ? 20000 : 200000;
  auto times = [](std::string_view s, std::size_t k) {
    std::string out;
    for (std::size_t i = 0; i < k; ++i) out += s;
    return out;
  };
  struct Case {
    std::string line;
    int status;
  };
  const Case cases[] = {
      {"impl<" + times(">", n) + " Clone for Foo {", 0},
      {"impl" + times("<", n) + " Clone for Foo", 1},
      {"impl<T> Add<" + times("A<", n) + times(">", n) + "> for Foo<" + times("> for X<", n) + "> {", 0},
      {"impl Clone for Foo<" + times("> {", n) + ">", 0},
      {"impl Clone for Foo<" + times("> {", n) + "x", 1},
      {"impl" + times(" ", n) + "Clone" + times("\xe3\x80\x80", n) + "for" + times("\t", n) + "Foo" +
           times(" ", n) + "{",
       0},
      {"impl " + times("A", n) + " for " + times("B", n), 1},
      {"impl Clone for " + times("A<", n), 1},
      {times("impl Clone for Foo ", n), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test_support::visible(c.line.substr(0, 80)));
    const ProcessResult r = run_process(stubwright, c.line + "\n");
    expect_clean(r, c.status);
  }
}

#ifdef SANITIZER_CANARY_PROGRAM
// A report from any sanitizer ends the run with a failure status and is seen
// on stderr, so no test can pass over one.
TEST(SanitizerReports, EndTheRunAndAreSeen) {
  for (const char* fault : {"heap-overflow", "signed-overflow", "leak"}) {
    SCOPED_TRACE(fault);
    const ProcessResult r = run_process(SANITIZER_CANARY_PROGRAM, std::string(fault) + "\n");
    EXPECT_NE(r.exit_status, 0);
    EXPECT_TRUE(has_sanitizer_report(r.err)) << r.err;
  }
  const ProcessResult fine = run_process(SANITIZER_CANARY_PROGRAM, "nothing\n");
  EXPECT_EQ(fine.exit_status, 0);
  EXPECT_FALSE(has_sanitizer_report(fine.err)) << fine.err;
}
#endif

}  // namespace
