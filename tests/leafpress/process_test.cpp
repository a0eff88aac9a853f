// The real binary: bytes in, and exactly what reaches stdout, stderr and the
// exit status; and fragments arriving while input is still open. Broken and
// closed streams and memory exhaustion: tests/robustness/fault_test.cpp.
#include <gtest/gtest.h>


#include <string>

#include "tests/leafpress/fragments.h"
#include "tests/support/run_process.h"

namespace {

using leafpress_test::code;
using leafpress_test::docs;
using leafpress_test::module_docs;
using test_support::run_process;
using test_support::visible;

// Runs the built program, whose path comes in as a macro, as a child process and checks it from
// outside. Two tests hand over the whole input and compare what came out once the child has ended.
// The streaming test keeps the child's input open instead, reads each fragment before it sends
// more, and closes the input to get the last block.
const std::string binary = LEAFPRESS_BINARY;

// The blank line joins the code block of the "use" line and is trimmed there. Dropping one space
// after "///" leaves four before "let", which the renderer takes as indented code.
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

// Both blocks of the numbering case expect this same text, so number 1 and its ids occur twice in
// one output.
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
  // Both line ends are mixed, and every line is code, so the block is still open when the bad
  // line, number 100001, arrives.
  for (int i = 0; i < 100000; ++i) input += i % 2 == 0 ? "fn f() {}\n" : "// A comment.\r\n";
  return input + std::string(last);
}

// Blocks finished before a bad byte are printed; the open one is dropped. Bytes count from the
// start of the line, marker included: "/// " takes four, so the bad byte after it is byte 5. In
// the long case 13 ASCII bytes and a valid two-byte character come first, which gives byte 16.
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

TEST(Process, LinesLongerThanAnyReadPassThrough) {
  // The "<" after a million bytes checks that escaping still reaches the end of such a line.
  const std::string word(300000, 'a'), statement(1000000, 'x');
  const auto result = run_process(binary, "/// " + word + "\n" + statement + "<\n");
  EXPECT_EQ(result.out, docs("<p>" + word + "</p>\n") + code(statement + "&lt;"));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Process, EachFragmentComesOutWhileInputIsStillOpen) {
  test_support::OpenChild child = test_support::start_child(binary);
  ASSERT_GT(child.pid, 0);
  struct Step {
    std::string sent;
    std::string fragment;  // what must arrive before anything more is sent
  };
  // A line of the other kind completes the block before it: "fn main() {}" releases the module
  // docs, and "/// Next." releases the code.
  const Step steps[] = {
      {"//! Streamed.\nfn main() {}\n", module_docs("<p>Streamed.</p>\n")},
      {"/// Next.\n", code("fn main() {}")},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(test_support::send(child, step.sent));
    const std::string got = test_support::receive(child, step.fragment.size());
    EXPECT_EQ(got, step.fragment) << visible(step.sent);
  }
  // End of input completes the last block. The field is reset so that it no longer holds a closed
  // descriptor.
  close(child.to_child);
  child.to_child = -1;
  const std::string last = docs("<p>Next.</p>\n");
  // Asking for one byte more than expected lets a surplus byte show as a mismatch.
  EXPECT_EQ(test_support::receive(child, last.size() + 1), last);
  EXPECT_EQ(test_support::finish_child(child), 0);
}

}  // namespace
