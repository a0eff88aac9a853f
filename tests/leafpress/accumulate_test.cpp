// The accumulator line by line, and whole runs in-process over bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/line_reader.h"
#include "common/output.h"
#include "common/unicode.h"
#include "leafpress/accumulate.h"
#include "leafpress/block_printers.h"
#include "leafpress/classify.h"
#include "leafpress/run.h"
#include "markdown/markdown.h"
#include "tests/leafpress/fragments.h"
#include "tests/support/in_process.h"
#include "tests/support/run_process.h"

namespace {

using leafpress::LineKind;
using leafpress_test::code;
using leafpress_test::docs;
using leafpress_test::module_docs;
using test_support::visible;

// One input line, without its line end, and what check_trace expects of it. The text printed is
// the block that the line closes, so it is empty for as long as lines join the block already open.
struct TraceStep {
  std::string line;
  std::string printed_before;  // what adding the line printed
  std::string block_after;  // code as it will be printed, escaped
};

// The block gathered so far: documentation as text, code as it will be
// printed (escaped, not yet trimmed).
std::string_view block_text(const leafpress::Accumulator& acc, const leafpress::BlockPrinter& printer) {
  // Until a line with text arrives, whitespace-only lines wait in acc.blank whatever their kind:
  // "///" and then "///   " leave "\n  \n" there, one space after the marker being dropped.
  if (!acc.block_has_text) return acc.blank;
  // A block's text is of one kind, so the kind of the last line added tells which of the printer's
  // buffers holds it.
  if (acc.prev_kind == LineKind::Doc) return printer.doc_text;
  return printer.buffers.code.text();
}

// Feeds the lines one at a time and checks what each printed and what the
// block holds afterwards; then the end of input and its one final fragment.
void check_trace(const std::vector<TraceStep>& steps, LineKind last_kind, const std::string& printed_at_end) {
  leafpress::Accumulator acc;
  common::Output output = common::output_in_memory();
  leafpress::BlockPrinter printer(output);
  // A reference, not a copy: clearing it empties the sink itself, so each step sees just what its
  // own line printed.
  std::string& out = output.buffer;
  for (const TraceStep& step : steps) {
    out.clear();
    // ASSERT_TRUE returns from this helper only, not from the calling test, and needs the helper
    // to return void.
    ASSERT_TRUE(leafpress::add_lines(acc, step.line + "\n", printer));
    EXPECT_EQ(out, step.printed_before) << visible(step.line);
    EXPECT_EQ(block_text(acc, printer), step.block_after) << visible(step.line);
  }
  // Checked before end_of_input, while the accumulator still shows the state that the last line
  // left.
  EXPECT_EQ(acc.prev_kind, last_kind);
  out.clear();
  ASSERT_TRUE(leafpress::end_of_input(acc, printer));
  EXPECT_EQ(out, printed_at_end);
}

// The blank line after "use std::io;" stays in the block but is trimmed when the block is printed.
// The indented documentation line has five spaces after its marker; one is dropped, and the four
// that remain make it a Markdown code block.
TEST(Accumulate, WorkedExampleLineByLine) {
  // Rendered by the Markdown library itself, so this test is about which lines are gathered and
  // not about the HTML made from them.
  const std::string second_doc = docs(markdown::render("Adds one.\n\n    let x = 1;"));
  check_trace(
      {
          {"//! Crate docs", "", "Crate docs\n"},
          {"use std::io;", module_docs("<p>Crate docs</p>\n"), "use std::io;\n"},
          {"", "", "use std::io;\n\n"},
          {"/// Adds one.", code("use std::io;"), "Adds one.\n"},
          {"///", "", "Adds one.\n\n"},
          {"///     let x = 1;", "", "Adds one.\n\n    let x = 1;\n"},
          {"fn add_one(x: i32) -> i32 {", second_doc, "fn add_one(x: i32) -&gt; i32 {\n"},
          {"    x + 1", "", "fn add_one(x: i32) -&gt; i32 {\n    x + 1\n"},
          {"}", "", "fn add_one(x: i32) -&gt; i32 {\n    x + 1\n}\n"},
      },
      LineKind::Code, code("fn add_one(x: i32) -&gt; i32 {\n    x + 1\n}"));
}

// A bare "///" is documentation and so ends the code before it, but its run has no text to print.
// When "fn b() {}" comes, the run's "\n  \n" is not dropped: it becomes the start of the code
// block.
TEST(Accumulate, WhitespaceOnlyDocRunOpensTheNextBlock) {
  check_trace(
      {
          {"fn a() {}", "", "fn a() {}\n"},
          {"///", code("fn a() {}"), "\n"},
          {"///   ", "", "\n  \n"},
          {"fn b() {}", "", "\n  \nfn b() {}\n"},
      },
      LineKind::Code, code("\n  \nfn b() {}"));
}

// No line here closes a block, since none has text. The end of input still prints one, and
// trimming "\n  \n\n" leaves it empty.
TEST(Accumulate, BlankLinesOnlyMakeOneEmptyCodeBlock) {
  check_trace({{"", "", "\n"}, {"  ", "", "\n  \n"}, {"", "", "\n  \n\n"}}, LineKind::Code, code(""));
}

test_support::InProcessRun run_in_process(std::string_view input) {
  return test_support::run_in_process(input, leafpress::run);
}

struct RunCase {
  std::string name;
  std::string input;
  std::string out;
};

// U+00A0 and U+3000 are Unicode white space, so a marker may follow them; U+FEFF, the BOM, is not,
// so its line is code. In "////" the first three slashes are the marker and the fourth is text. A
// carriage return is dropped only right before a line feed.
const RunCase run_cases[] = {
    {"empty input", "", code("")},
    {"blank lines only", "\n\n\n", code("")},
    {"only documentation: the last block is never a module block", "//! Crate docs\n",
     docs("<p>Crate docs</p>\n")},
    {"the same line followed by code", "//! Crate docs\nfn x() {}\n",
     module_docs("<p>Crate docs</p>\n") + code("fn x() {}")},
    {"a module block ended by a blank line keeps its flag", "//! Crate docs\n\n",
     module_docs("<p>Crate docs</p>\n") + code("")},
    {"//! then /// in one block takes the last line's flag", "//! a\n/// b\nfn x() {}\n",
     docs("<p>a\nb</p>\n") + code("fn x() {}")},
    {"/// then //! in one block takes the last line's flag", "/// a\n//! b\nfn x() {}\n",
     module_docs("<p>a\nb</p>\n") + code("fn x() {}")},
    {"indented //! is not a module line", "  //! a\nfn x() {}\n", docs("<p>a</p>\n") + code("fn x() {}")},
    {"a blank line ends documentation and opens the code", "/// a\n\nfn x() {}\n",
     docs("<p>a</p>\n") + code("\nfn x() {}")},
    {"two doc runs split by a blank line", "/// a\n\n/// b\nfn x() {}\n",
     docs("<p>a</p>\n") + docs("<p>b</p>\n") + code("fn x() {}")},
    {"bare markers before the first code line", "///\n//!\nfn x() {}\n", code("\n\nfn x() {}")},
    {"bare markers before documentation", "///\n/// a\n", docs("<p>a</p>\n")},
    {"a whitespace-only doc run at the end is still printed", "fn x() {}\n///\n",
     code("fn x() {}") + docs("")},
    {"first line documentation, nothing printed before it", "/// a\n", docs("<p>a</p>\n")},
    {"CRLF line ends", "/// a\r\nfn x() {}\r\n", docs("<p>a</p>\n") + code("fn x() {}")},
    {"a carriage return inside a line stays", "x\ry\r\n", code("x\ry")},
    {"BOM before the marker makes code", "\xEF\xBB\xBF/// a\nfn x() {}\n", code("\xEF\xBB\xBF/// a\nfn x() {}")},
    {"NBSP before the marker", "\xC2\xA0/// a\nfn x() {}\n", docs("<p>a</p>\n") + code("fn x() {}")},
    {"ideographic space before the marker", "\xE3\x80\x80/// a\nfn x() {}\n",
     docs("<p>a</p>\n") + code("fn x() {}")},
    {"four slashes", "////\nfn x() {}\n", docs("<p>/</p>\n") + code("fn x() {}")},
    {"no final line end", "fn x() {}", code("fn x() {}")},
    {"only < and > are escaped", "a < b && c > d; \"&lt;\"\n", code("a &lt; b && c &gt; d; \"&lt;\"")},
    {"trailing non-ASCII whitespace is trimmed", "fn x() {}\xE3\x80\x80\xC2\xA0\n", code("fn x() {}")},
    {"leading whitespace of code stays", "\n    x\n", code("\n    x")},
};

TEST(Run, WholeInputs) {
  for (const RunCase& c : run_cases) {
    const test_support::InProcessRun result = run_in_process(c.input);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.diagnostic, "") << c.name;
    EXPECT_EQ(result.out, c.out) << c.name << "\n" << visible(result.out);
  }
}

// A block is out once a line of the other kind has closed it; the one still open when the bad byte
// is met is lost. In the last case "fn b() {}" has closed the documentation, but nothing has
// closed the code, so only "a" appears.
TEST(Run, InvalidUtf8KeepsTheFinishedBlocksOnly) {
  struct FailureCase {
    std::string input;
    std::string out;
    std::string where;  // of the first bad byte
  };
  // Lines and bytes count from 1, and the place is where the broken sequence starts: in "fn \xC3("
  // that is byte 4, the lead byte, although the "(" after it is what breaks it. ED A0 80 would
  // encode a surrogate, which UTF-8 forbids.
  const FailureCase failures[] = {
      {"\xFF\n", "", "line 1, byte 1"},
      {"fn a() {}\n/// b\nfn \xC3(\n/// c\n", code("fn a() {}"), "line 3, byte 4"},
      {"/// a\nfn b() {}\n\xED\xA0\x80", docs("<p>a</p>\n"), "line 3, byte 1"},
  };
  for (const FailureCase& c : failures) {
    const test_support::InProcessRun result = run_in_process(c.input);
    EXPECT_EQ(result.status, common::exit_abnormal) << visible(c.input);
    EXPECT_EQ(result.diagnostic, "stream did not contain valid UTF-8 (" + c.where + ")") << visible(c.input);
    EXPECT_EQ(result.out, c.out) << visible(c.input);
  }
}

// The gathering rules as they are stated, one line at a time: the oracle for
// add_lines and its ways past the lines it need not look at one by one.
std::string line_by_line(std::string_view input) {
  // Classifying and printing are leafpress's own functions, so what is stated independently here
  // is only how lines are split and gathered into blocks.
  common::Output output = common::output_in_memory();
  leafpress::PrintBuffers buffers;
  std::string block;
  LineKind prev_kind = LineKind::Code;
  bool prev_module = false;
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t nl = input.find('\n', at);
    std::string_view line = input.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    // Only one carriage return goes, and only if a line feed followed: "x\r" at the very end of
    // the input keeps its own.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = nl == std::string_view::npos ? input.size() : nl + 1;
    const leafpress::ClassifiedLine classified = leafpress::classify(line);
    // Compared before prev_kind is updated, so it still describes the block. A block of white
    // space alone is never printed here; it stays and the new line is appended to it, whatever its
    // kind.
    if (!common::is_all_white_space(block) && classified.kind != prev_kind) {
      if (prev_kind == LineKind::Code) {
        leafpress::print_code_block(block, buffers, output);
      } else {
        // The flag is that of the last line in the block, not of the line that closes it.
        EXPECT_TRUE(leafpress::print_doc_block(block, prev_module, buffers, output));
      }
      block.clear();
    }
    block.append(classified.text).push_back('\n');
    prev_kind = classified.kind;
    prev_module = classified.module;
  }
  if (prev_kind == LineKind::Doc) {
    // The last block is passed false even if it ended with a "//!" line. This final print is
    // unconditional, so empty input gives one empty code block, prev_kind having started as Code.
    EXPECT_TRUE(leafpress::print_doc_block(block, false, buffers, output));
  } else {
    leafpress::print_code_block(block, buffers, output);
  }
  // A member of a local is not moved implicitly on return; without std::move the whole output
  // would be copied.
  return std::move(output.buffer);
}

// Lines of the kinds that take different ways through add_lines: plain code,
// code that only classify can decide, documentation, CRs, long lines.
std::string random_input(std::mt19937& rng) {
  // Each piece is valid UTF-8, as the callers expect status 0. The literal before "code" is split
  // because "c" is a hex digit and would otherwise be read as part of the escape.
  static const std::vector<std::string> pieces = {
      "", "    ", "\t", "fn f() -> T<U> {", "}", "    let x = a / b;", "        // a comment <x>",
      "/// Docs with <b>", "///", "//! Module", "  /// indented", "////", "// c", "\xC2\xA0/// nbsp",
      "\xE3\x80\x80" "code", "\xC3\xA9t\xC3\xA9", "\x0B/// vt", "  \t  x", "a\rb", std::string(70, ' ') + "/// deep",
      std::string(100, 'x') + "<>", std::string(5000, 'y') + ">"};
  std::string input;
  const int lines = std::uniform_int_distribution<int>(0, 120)(rng);
  for (int i = 0; i < lines; ++i) {
    input += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    // About one line in six ends in CRLF, so both line ends mix within a block.
    input += std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? "\r\n" : "\n";
  }
  // A third of the inputs end in a line without a line end.
  if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) input += "tail <";
  return input;
}

// The fixed seed makes a failing round come again on the next run with the same standard library.
TEST(Run, AgreesWithTheRulesLineByLineOnRandomInputs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const std::string input = random_input(rng);
    const test_support::InProcessRun result = run_in_process(input);
    ASSERT_EQ(result.status, 0) << visible(input);
    ASSERT_EQ(result.out, line_by_line(input)) << visible(input);
  }
}

// Run through a pipe written in pieces of the sizes `next_piece` gives: the
// output, or the status when it is not 0.
std::string run_through_pipe(const std::string& input, const std::function<std::size_t()>& next_piece) {
  int fds[2];
  if (pipe(fds) != 0) return "<no pipe>";
  // The writer needs its own thread: a pipe holds a limited amount, so writing a long input before
  // anything reads would block for good.
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size();) {
      const ssize_t k = write(fds[1], input.data() + at, std::min(next_piece(), input.size() - at));
      if (k <= 0) break;
      // A write may take less than it was offered, so the position moves by what was taken.
      at += static_cast<std::size_t>(k);
    }
    // Closing the writing end is what lets the reader see the end of input.
    close(fds[1]);
  });
  common::Output out = common::output_in_memory();
  common::LineReader reader = common::line_reader_for_fd(fds[0]);
  const common::RunResult run = leafpress::run(reader, out);
  writer.join();
  close(fds[0]);
  return run.status == 0 ? std::move(out.buffer) : "<status " + std::to_string(run.status) + ">";
}

std::string run_through_pipe(const std::string& input, std::size_t piece) {
  return run_through_pipe(input, [piece] { return piece; });
}

// Through a pipe written in small pieces, so that lines and runs of code are
// cut wherever a read happens to end.
TEST(Run, AgreesWithTheRulesAcrossReads) {
  std::mt19937 rng(11);
  std::string input;
  while (input.size() < 600000) input += random_input(rng);
  // A generator of its own, drawn from on the writer thread alone. Pieces are at most 3000 bytes,
  // so a line of 5000 takes at least two writes.
  std::mt19937 sizes(3);
  const auto random_piece = [&sizes] { return std::uniform_int_distribution<std::size_t>(1, 3000)(sizes); };
  // Compared inside EXPECT_TRUE so that a failure does not print both texts of over half a
  // megabyte.
  EXPECT_TRUE(run_through_pipe(input, random_piece) == line_by_line(input));
}

// A block that starts with a line longer than the printer's pieces takes the
// line with the reader's storage; around such lines, blocks of every kind.
TEST(Run, LongDocumentationLinesAgreeWithTheRules) {
  // Numbered, so that bytes from anywhere else in a line cannot pass for the right ones.
  const auto long_line = [](std::size_t size, std::string_view unit) {
    std::string line;
    // With the unit "ab" this gives "ab0ab1ab2" and so on. It stops at the first whole unit that
    // reaches the size, so the line may be slightly longer than asked.
    for (int i = 0; line.size() < size; ++i) line.append(unit).append(std::to_string(i));
    return line;
  };
  const std::string mapped = long_line(std::size_t{3} << 20, "e`e``a *b*\t<c> [^n] ");
  const std::string small = long_line(300000, "x ~~y~~ `");
  const std::string other = long_line(200000, "p _q_ ^r ");
  const std::string cases[] = {
      "/// " + mapped + "\n",
      "/// " + mapped,
      "//! " + small + "\r\n/// more\nfn x() {}\n",
      "fn a() {}\n/// " + mapped + "\n\n/// " + small + "\nfn b() {}\n/// " + small,
      "///\n/// " + mapped + "\n",
      "/// a\n/// " + small + "\n/// " + mapped + "\n///\n/// [^n]: note\n",
      "/// " + small + "\n/// " + other + "\r\n" + mapped + "\n",
      "/// " + other + "\nfn " + small + "\n//! " + mapped + "\r\nfn z() {}",
  };
  for (const std::string& input : cases) {
    const std::string expected = line_by_line(input);
    const test_support::InProcessRun result = run_in_process(input);
    EXPECT_EQ(result.status, 0) << visible(input.substr(0, 40));
    EXPECT_TRUE(result.out == expected) << visible(input.substr(0, 40));
    // Both sizes cut the longest lines: one of over 3 MiB takes at least four writes even at 1 MiB
    // each.
    for (const std::size_t piece : {std::size_t{65536}, std::size_t{1} << 20})
      EXPECT_TRUE(run_through_pipe(input, piece) == expected) << visible(input.substr(0, 40)) << " " << piece;
  }
}

}  // namespace
