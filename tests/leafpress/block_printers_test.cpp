// One block in, one fragment out.
#include <gtest/gtest.h>

#include <string>

#include "common/output.h"
#include "leafpress/block_printers.h"
#include "tests/leafpress/fragments.h"
#include "tests/support/run_process.h"

namespace {

using test_support::visible;

// Feeds texts to the block printers and to the code escaper and compares the resulting bytes
// exactly. The table of cases goes through a helper that makes new buffers and a new in-memory
// output on every call, so a case cannot depend on an earlier one. Later tests do the reverse and
// share one set of buffers across calls, to check that neither long text nor a refused block
// affects what follows.
enum class Printer { Doc, ModuleDoc, Code };

struct PrintCase {
  Printer printer;
  std::string text;
  std::string printed;
};

// Code loses its blank end but keeps a leading newline, so "\nfn c() {}\n\n" prints as "\nfn c()
// {}". Text of nothing but whitespace still prints its empty wrapper.
const PrintCase cases[] = {
    {Printer::ModuleDoc, "Crate docs\n", "<div class=\"docs module\"><p>Crate docs</p>\n</div>\n"},
    {Printer::Doc, "Crate docs\n", "<div class=\"docs\"><p>Crate docs</p>\n</div>\n"},
    {Printer::Doc, "", "<div class=\"docs\"></div>\n"},
    {Printer::ModuleDoc, " \n\t\n\xE3\x80\x80\n", "<div class=\"docs module\"></div>\n"},
    {Printer::Code, "a < b && c > d\n", "<pre class=\"code\">a &lt; b && c &gt; d</pre>\n"},
    {Printer::Code, "\nfn c() {}\n\n", "<pre class=\"code\">\nfn c() {}</pre>\n"},
    {Printer::Code, "", "<pre class=\"code\"></pre>\n"},
    {Printer::Code, "  \n\n\t\n", "<pre class=\"code\"></pre>\n"},
    {Printer::Code, "<<>>", "<pre class=\"code\">&lt;&lt;&gt;&gt;</pre>\n"},
    {Printer::Code, "\t'\"&amp;\"'", "<pre class=\"code\">\t'\"&amp;\"'</pre>\n"},
    // what the renderer's settings make of documentation
    {Printer::Doc, "a <b>bold</b> word\n", "<div class=\"docs\"><p>a &lt;b&gt;bold&lt;/b&gt; word</p>\n</div>\n"},
    {Printer::Doc, "# Heading\n", "<div class=\"docs\"><h1>Heading</h1>\n</div>\n"},
    {Printer::Doc, "one  \ntwo\n", "<div class=\"docs\"><p>one<br/>\ntwo</p>\n</div>\n"},
    {Printer::Doc, "one\ntwo\n", "<div class=\"docs\"><p>one\ntwo</p>\n</div>\n"},
    {Printer::Doc, "a_snake_case_name\n", "<div class=\"docs\"><p>a_snake_case_name</p>\n</div>\n"},
    {Printer::Doc, "Text.   \n\n  \n", "<div class=\"docs\"><p>Text.</p>\n</div>\n"},
};

std::string print(Printer printer, std::string_view text) {
  leafpress::PrintBuffers buffers;
  common::Output out = common::output_in_memory();
  // A failing ASSERT returns without a value, which does not compile in a function that returns a
  // string, so the documentation branch uses EXPECT.
  if (printer == Printer::Code)
    leafpress::print_code_block(text, buffers, out);
  else
    EXPECT_TRUE(leafpress::print_doc_block(text, printer == Printer::ModuleDoc, buffers, out));
  return out.buffer;
}

TEST(BlockPrinters, Fragments) {
  for (const PrintCase& c : cases) EXPECT_EQ(print(c.printer, c.text), c.printed) << visible(c.text);
}

// Every length up to a few words, with "<" or ">" at every place, among
// bytes one bit away from them.
TEST(BlockPrinters, EscapingAtEveryPosition) {
  const auto naive = [](std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
  };
  // '<' is 0x3C and '>' is 0x3E: '=' and '?' differ from them in the lowest bit, '|' and '~' in
  // bit 6, 0xBC and 0xBE in the top bit.
  const std::string fillers[] = {"a", "=", "?", "|", "~", "\x3D\xBC\xBE", "\xE2\x80\xB9"};
  for (const std::string& filler : fillers) {
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string base;
      while (base.size() < length) base += filler;
      // A three-byte filler can overshoot: for length 40 the loop stops at 42 bytes and this cuts
      // two off, even inside a character, since escaping goes by bytes.
      base.resize(length);
      for (std::size_t at = 0; at <= length; ++at) {
        for (const char* bracket : {"<", ">", "<>"}) {
          std::string text = base;
          text.insert(at, bracket);
          leafpress::CodeFragment fragment;
          // Text already in the fragment must stay, unchanged, in front of what is appended next.
          fragment.append_escaped("kept:");
          fragment.append_escaped(text);
          ASSERT_EQ(fragment.text(), "kept:" + naive(text)) << visible(text);
        }
      }
      leafpress::CodeFragment fragment;
      fragment.append_escaped(base);
      ASSERT_EQ(fragment.text(), base) << visible(base);
    }
  }
}

TEST(BlockPrinters, BuffersCarryNothingOver) {
  leafpress::PrintBuffers buffers;
  common::Output out = common::output_in_memory();
  leafpress::print_code_block(std::string(1000, 'x'), buffers, out);
  ASSERT_TRUE(leafpress::print_doc_block("long text " + std::string(1000, 'y'), false, buffers, out));
  // Only the output is emptied. The buffers have just held two long blocks, so leftovers would
  // show in the short ones.
  out.buffer.clear();
  ASSERT_TRUE(leafpress::print_doc_block("short", true, buffers, out));
  leafpress::print_code_block("<", buffers, out);
  EXPECT_EQ(out.buffer, "<div class=\"docs module\"><p>short</p>\n</div>\n<pre class=\"code\">&lt;</pre>\n");
}

// The renderer copies text bytes as they are, so a text that is not UTF-8
// renders HTML that is not either.
TEST(BlockPrinters, HtmlThatIsNotUtf8PrintsNothing) {
  leafpress::PrintBuffers buffers;
  common::Output out = common::output_in_memory();
  // A sequence cut short, a byte that UTF-8 never uses, and an encoded surrogate (U+D800) inside
  // emphasis.
  for (const std::string text : {"a\xE2\x82", "\xFF", "*\xED\xA0\x80*"})
    EXPECT_FALSE(leafpress::print_doc_block(text, false, buffers, out)) << visible(text);
  EXPECT_EQ(out.buffer, "");
  // The same buffers must still print a valid block after the refusals.
  EXPECT_TRUE(leafpress::print_doc_block("\xE2\x82\xAC", true, buffers, out));
  EXPECT_EQ(out.buffer, "<div class=\"docs module\"><p>\xE2\x82\xAC</p>\n</div>\n");
}

}  // namespace
