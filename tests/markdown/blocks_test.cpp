// The block half of the renderer on small texts without inline markup, and the
// preprocessing pass on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "markdown/block_lines.h"
#include "markdown/document.h"
#include "markdown/markdown.h"
#include "markdown/preprocess.h"
#include "tests/support/run_process.h"

namespace markdown {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

std::string document_text(std::string_view input) {
  Document doc;
  return std::string(preprocess(doc, input));
}

TEST(Preprocess, NormalisesEachKindOfLineEnd) {
  const TextCase cases[] = {
      {"a\r\nb", "a\nb\n"},       {"a\rb", "a\nb\n"},     {"a\n\rb", "a\n\nb\n"},
      {"a\r\r\nb", "a\n\nb\n"},   {"a\r", "a\n"},         {"\r\n\r\n", "\n\n"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx\n"}, {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(document_text(c.input), c.expected) << test_support::visible(c.input);
}

TEST(Preprocess, ExpandsTabsByCharacterColumns) {
  const TextCase cases[] = {
      {"\tx", "    x\n"},
      {"abc\td", "abc d\n"},
      {"\xC3\xA9\tx", "\xC3\xA9   x\n"},  // a two-byte character takes one column
      {"a\tb\tc", "a   b   c\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(document_text(c.input), c.expected) << test_support::visible(c.input);
}

TEST(Preprocess, LinkDefinitionLeavesItsLineEndAndStoresRawParts) {
  Document doc;
  EXPECT_EQ(preprocess(doc, "one\n  [Ab]: <x\ty> 'q\"'\ntwo"), "one\n\ntwo\n");
  const LinkDefinition* found = find_link_definition(doc, "aB");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->destination, "x\ty");
  EXPECT_TRUE(found->has_title);
  EXPECT_EQ(found->title, "q\"");
}

TEST(Preprocess, UnclosedTitleOnTheNextLineStaysAndIsStillBorrowed) {
  Document doc;
  EXPECT_EQ(preprocess(doc, "[r]: /u\n  (open  \nrest"), "\n  (open  \nrest\n");
  const LinkDefinition* found = find_link_definition(doc, "r");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->title, "open  ");
}

TEST(Preprocess, LinesThatAreNoLinkDefinition) {
  const char* const inputs[] = {
      "[r]: <>", "[r]: /u junk", "[r]: /u \"\"", "    [r]: /u", "\t[r]: /u", "[r] : /u", "[r]:\r\n/u",
  };
  for (const char* input : inputs) {
    Document doc;
    preprocess(doc, input);
    EXPECT_EQ(find_link_definition(doc, "r"), nullptr) << test_support::visible(input);
  }
}

TEST(Preprocess, CrLfAfterDestinationKeepsTheNextLineOutOfTheTitle) {
  Document doc;
  EXPECT_EQ(preprocess(doc, "[r]: /u\r\n\"t\"\r\n"), "\n\"t\"\n");
  const LinkDefinition* found = find_link_definition(doc, "r");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(found->has_title);
}

TEST(Preprocess, FootnoteBodyCollapsesBlankLinesAndSwallowsThem) {
  Document doc;
  EXPECT_EQ(preprocess(doc, "a\n[^n]: one\n      two\n\n\n \tthree\n\nb"), "a\nb\n");
  ASSERT_EQ(doc.footnotes.size(), 1u);
  EXPECT_EQ(footnote_body(doc.footnotes[0]), "one\n  two\n\n\tthree\n");
}

// Labels and bodies are kept after their sizes, which take more bytes from
// 128 and from 16384 on.
TEST(Preprocess, FootnoteLabelsAndBodiesOfEverySizeAreKeptWhole) {
  for (const std::size_t size : {1u, 127u, 128u, 129u, 16383u, 16384u, 70000u}) {
    const std::string label(size, 'l');
    const std::string body = std::string(size - 1, 'b') + "z";
    Document doc;
    preprocess(doc, "[^" + label + "]: " + body + "\n[^x]: second\n");
    ASSERT_EQ(doc.footnotes.size(), 2u) << size;
    EXPECT_EQ(footnote_label(doc.footnotes[0]), label) << size;
    EXPECT_EQ(footnote_body(doc.footnotes[0]), body + "\n") << size;
    EXPECT_EQ(footnote_label(doc.footnotes[1]), "x") << size;
    EXPECT_EQ(footnote_body(doc.footnotes[1]), "second\n") << size;
  }
}

TEST(Preprocess, FootnoteWithoutSpaceAfterColonIsEmptyAndTheLineGoesOn) {
  Document doc;
  EXPECT_EQ(preprocess(doc, "[^n]:a\tb\n  c"), "a   b\n  c\n");
  ASSERT_EQ(doc.footnotes.size(), 1u);
  EXPECT_EQ(footnote_body(doc.footnotes[0]), "");
}

TEST(Preprocess, FirstFootnoteDefinitionOfALabelWins) {
  Document doc;
  preprocess(doc, "[^x]: first\n[^X]: second");
  EXPECT_EQ(doc.footnotes.size(), 1u);
  EXPECT_EQ(footnote_body(doc.footnotes[0]), "first\n");
}

// Line by line, the way the pass is described: tabs to the next multiple of
// four columns (continuation bytes take none), CR LF and CR to LF, a final LF.
std::string expanded_lines(std::string_view input) {
  std::string text;
  std::size_t column = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\n' || c == '\r') {
      if (c == '\n' || (i + 1 < input.size() && input[i + 1] != '\n')) text.push_back('\n');
      column = 0;
    } else if (c == '\t') {
      const std::size_t spaces = 4 - column % 4;
      text.append(spaces, ' ');
      column += spaces;
    } else {
      text.push_back(c);
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
  }
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  return text;
}

// The pass copies stretches between tabs, CRs and brackets; without brackets
// it must agree with the line by line reading everywhere.
TEST(Preprocess, StretchesAgreeWithLineByLineExpansion) {
  std::mt19937 random(3);
  const std::string alphabet[] = {"a", " ", "\t", "\r", "\n", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "x y"};
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const std::size_t pieces = random() % 40;
    for (std::size_t k = 0; k < pieces; ++k) input += alphabet[random() % std::size(alphabet)];
    EXPECT_EQ(document_text(input), expanded_lines(input)) << test_support::visible(input);
  }
}

// Written over its own input, the document text is the same as the copy,
// the definitions survive the overwriting, and so the HTML is the same; so
// it is when the storage has no room to work in and a copy is made after all.
TEST(Preprocess, InPlaceAgreesWithTheCopy) {
  const std::string inputs[] = {
      "a\n\nb",
      "\xEF\xBB\xBF\tx\ty",
      "",
      "\ta\r\n\t\tb\rc\t",
      "[r]: /u 'title'\n[r] and [R][]",
      "\t[s]: /v\n [t]:\t/w\r\n[u]: /x\n  \"on the next line\"\n[s] [t] [u]",
      "x[^n] y[^m]\n\n[^n]: note\n\tmore\n[^m]: other\n[^n]: not this",
      "[r]: /u\n  (open  \nrest [r]",
      "a\rb\r",
      "a\rb",
      // Containers write their text over what they take from the text around them.
      "- a\n  - b\n    - c\n\n      d\n  e\n- f",
      "- a\n\n  - b\n\n    text\n- c\n\n\n1. x\n   > y\n   z",
      "> a\n> > b\n> > > c\nlazy\n>\n> d\n\n\n> e",
      "> - a\n>   > b\n> c\n\n- > x\n  > - y\n  >   * z",
      "x[^n] y\n\n[^n]: - a\n    - b\n\n      > c",
      std::string(40, '>') + " deep\n> back\n" + std::string(20, '>') + "\n",
      [] {
        std::string staircase;
        for (int i = 0; i < 30; ++i) staircase += std::string(2 * i, ' ') + "- x\n";
        return staircase + "\n" + staircase;
      }(),
  };
  for (const std::string& input : inputs) {
    Document copied;
    const std::string expected(preprocess(copied, input));
    for (const std::size_t room : {4 * input.size() + 8, input.size()}) {
      std::string storage = input;
      storage.resize(room);
      Document doc;
      EXPECT_EQ(preprocess_in_place(doc, storage, input.size()), expected) << test_support::visible(input) << room;
      EXPECT_EQ(doc.links.size(), copied.links.size()) << test_support::visible(input);
      for (std::size_t i = 0; i < doc.links.size() && i < copied.links.size(); ++i) {
        EXPECT_EQ(doc.links[i].label, copied.links[i].label);
        EXPECT_EQ(doc.links[i].destination, copied.links[i].destination);
        EXPECT_EQ(doc.links[i].title, copied.links[i].title);
      }
      std::string html;
      storage = input;
      storage.resize(room);
      render_in_place(storage, input.size(), html);
      EXPECT_EQ(html, render(input)) << test_support::visible(input) << room;
    }
  }
}

// Containers of megabytes, nested past the limit, rendered in place: each
// writes its text over what it took, gives back what it has parsed, and the
// HTML is the copy's.
TEST(Preprocess, LargeNestedContainersInPlaceAgreeWithTheCopy) {
  std::string lists, quotes;
  for (int round = 0; lists.size() < std::size_t{3} << 20; ++round)
    for (int i = 0; i < 700; ++i) lists += std::string(2 * i, ' ') + (i % 3 == 0 ? "- " : "* ") + "*a* [b]\n";
  for (int i = 0; quotes.size() < std::size_t{3} << 20; ++i)
    quotes += std::string(i % 40, '>') + " q " + std::to_string(i) + (i % 7 == 0 ? "\n\n" : "\n");
  for (const std::string& input : {lists, quotes, "> " + lists}) {
    std::string storage = input;
    storage.resize(input.size() + input.size() / 8 + 64);
    std::string html;
    render_in_place(storage, input.size(), html);
    EXPECT_TRUE(html == render(input)) << input.substr(0, 40);
  }
}

// A text of megabytes, its definitions first and their uses after blocks of
// every kind and a list longer than a huge page: rendered in place, the text
// that the parse has passed is given back (it reads as zeros), and the HTML
// is still the copy's.
TEST(Preprocess, InPlaceGivesBackThePassedTextAndKeepsTheHtml) {
  std::string input = "[r]: /u 'title'\n[^n]: note\n\tmore\n\n";
  const std::string blocks[] = {
      "para\twith [r] and *em*\n\n", "- item\n- [R][]\n\n", "> quote [r]\n> on\n\n",
      "    code\n\n",                  "| a | b |\n|---|---|\n| 1 | [r] |\n\n", "# head [^n]\n\n",
      "```\nfence\n```\n\n",
  };
  while (input.size() < std::size_t{5} << 20)
    for (const std::string& block : blocks) input += block;
  while (input.size() < std::size_t{8} << 20) input += "- entry [r] x\n";
  input += "\nlast [r] [^n]\n";
  const std::string expected = render(input);
  std::string storage = input;
  storage.resize(input.size() + input.size() / 8 + 64);
  std::string html;
  render_in_place(storage, input.size(), html);
  EXPECT_TRUE(html == expected) << "in place: " << html.size() << " bytes, copy: " << expected.size();
  const std::size_t page = 4096;
  const std::size_t first = (page - reinterpret_cast<std::uintptr_t>(storage.data()) % page) % page;
  EXPECT_GE(storage.find_first_not_of('\0', first), first + (std::size_t{1} << 20));
}

TEST(Preprocess, DefinitionsAmongTabsAndCrs) {
  Document doc;
  EXPECT_EQ(preprocess(doc, "a\tb\r[r]: /u\r\t[s]: /v\n [t]: /w\r\nc\td"), "a   b\n\n    [s]: /v\n\nc   d\n");
  EXPECT_NE(find_link_definition(doc, "r"), nullptr);
  EXPECT_EQ(find_link_definition(doc, "s"), nullptr);
  EXPECT_NE(find_link_definition(doc, "t"), nullptr);
  // A footnote that takes no body ends after its colon, where a definition may start again.
  Document second;
  EXPECT_EQ(preprocess(second, "x [r]: /u\n[^n]:[s]: /v\ty"), "x [r]: /u\n");
  EXPECT_EQ(find_link_definition(second, "r"), nullptr);
  ASSERT_NE(find_link_definition(second, "s"), nullptr);
  EXPECT_EQ(find_link_definition(second, "s")->destination, "/v\ty");
}

TEST(Blocks, WhereListsAndItemsEnd) {
  const TextCase cases[] = {
      // after a blank line an unindented line ends the list, an indented one continues the item
      {"- a\n\nb", "<ul>\n<li>a</li>\n</ul>\n\n<p>b</p>\n"},
      {"- a\n\n b", "<ul>\n<li><p>a</p>\n\n<p>b</p></li>\n</ul>\n"},
      // a marker of the other kind after a blank line starts a new list, leaving the item loose
      {"1. a\n\n- b", "<ol>\n<li><p>a</p></li>\n</ol>\n\n<ul>\n<li>b</li>\n</ul>\n"},
      // at most four spaces come off: two-space steps flatten from the third level on
      {"- a\n  - b\n    - c", "<ul>\n<li>a\n\n<ul>\n<li>b</li>\n<li>c</li>\n</ul></li>\n</ul>\n"},
      // a marker line whose next line is an underline ends the list
      {"- a\n- b\n---", "<ul>\n<li>a</li>\n</ul>\n\n<h2>- b</h2>\n"},
      // inside a fence marker lines are content
      {"- a\n\n  ~~~\n  - b\n  ~~~\n- c",
       "<ul>\n<li><p>a</p>\n\n<pre><code>- b\n</code></pre></li>\n<li><p>c</p></li>\n</ul>\n"},
      // a loose list stays loose for the items after
      {"- a\n\n- b\n- c", "<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n<li><p>c</p></li>\n</ul>\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(render(c.input), c.expected) << test_support::visible(c.input);
}

// The line end left by the blank lines before an item's first nested marker
// line opens the nested part, so an open fence in the item's own text ends
// with the item's last line.
TEST(Blocks, BlankLinesBeforeANestedListBelongToIt) {
  const std::string sublist = "\n\n<ul>\n<li>x</li>\n</ul></li>\n</ul>\n";
  const std::string ordered = "\n\n<ol>\n<li>x</li>\n</ol></li>\n</ul>\n";
  const TextCase cases[] = {
      {"- ```\n\n - x\n", "<ul>\n<li><pre><code></code></pre>" + sublist},
      {"* ```rust\nlet a = 1;\n\n  * x\n",
       "<ul>\n<li><pre><code class=\"language-rust\">let a = 1;\n</code></pre>" + sublist},
      {"- ```\nb\n\n\n - x\n", "<ul>\n<li><pre><code>b\n</code></pre>" + sublist},
      // the blank line a link definition leaves
      {"* ```\n[]:a\n 1. x\n", "<ul>\n<li><pre><code></code></pre>" + ordered},
      // a fence opened on a lazy line; the tilde line is its content
      {"+ \n```\n~~~\n\n 2. x\n", "<ul>\n<li><pre><code>~~~\n</code></pre>" + ordered},
      {"- ~~~\n\n  1. x\n\ntail\n", "<ul>\n<li><pre><code></code></pre>" + ordered + "\n<p>tail</p>\n"},
      // other first parts look the same either way
      {"- a\n\n - x", "<ul>\n<li><p>a</p>" + sublist},
      {"- > q\n\n - x", "<ul>\n<li><blockquote>\n<p>q</p>\n</blockquote>" + sublist},
      // blank lines after the nested list has begun stay inside it
      {"- ```\n - x\n\n - y",
       "<ul>\n<li><pre><code></code></pre>\n\n<ul>\n<li><p>x</p></li>\n<li><p>y</p></li>\n</ul></li>\n</ul>\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(render(c.input), c.expected) << test_support::visible(c.input);
}

TEST(Blocks, HeadingsParagraphsAndIndentedCode) {
  const TextCase cases[] = {
      // spaces after closing hashes protect them
      {"# a #  ", "<h1>a #</h1>\n"},
      // an empty heading writes nothing, not even a separator
      {"x\n# #\ny", "<p>x</p>\n\n<p>y</p>\n"},
      // only the last line becomes the heading, with its leading spaces
      {"x\ny\n  z\n==", "<p>x\ny</p>\n\n<h1>  z</h1>\n"},
      // indented lines, list markers and pipes do not interrupt a paragraph
      {"x\n    y\n1. z\n| a |", "<p>x\n    y\n1. z\n| a |</p>\n"},
      // blank lines inside code stay, those at its end go
      {"    a\n\n      \n    b\n\n\n", "<pre><code>a\n\n\nb\n</code></pre>\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(render(c.input), c.expected) << test_support::visible(c.input);
}

TEST(Blocks, QuotesEndOnlyAtABlankLineBeforeAnUnquotedLine) {
  const TextCase cases[] = {
      {"> a\nb\n- c", "<blockquote>\n<p>a\nb\n- c</p>\n</blockquote>\n"},
      {"> a\n\n\n> b", "<blockquote>\n<p>a</p>\n\n<p>b</p>\n</blockquote>\n"},
      {"> a\n\nb", "<blockquote>\n<p>a</p>\n</blockquote>\n\n<p>b</p>\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(render(c.input), c.expected) << test_support::visible(c.input);
}

TEST(Blocks, TableCellsProtectPipesInCodeAndBracketGroups) {
  const std::string head = "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n";
  const std::string tail = "</tr>\n</tbody>\n</table>\n";
  const TextCase cases[] = {
      {"a|b\n-|-:|\nc", ""},  // an underline column needs three bytes
      {"a|b\n---|---\n[c|d] x | e", head + "<td>[c</td>\n<td>d] x</td>\n" + tail},
      {"a|b\n---|---\n[c]  [x|y] | e", head + "<td>[c]  [x|y]</td>\n<td>e</td>\n" + tail},
      {"a|b\n---|---\n``c|`d | e", head + "<td>``c</td>\n<td>`d</td>\n" + tail},
      {"a|b\n---|---\n  | c | d |", head + "<td></td>\n<td>c</td>\n" + tail},
  };
  EXPECT_EQ(render(cases[0].input), "<p>a|b\n-|-:|\nc</p>\n");
  for (std::size_t k = 1; k < std::size(cases); ++k) {
    EXPECT_EQ(render(cases[k].input), cases[k].expected) << test_support::visible(cases[k].input);
  }
}

// The rows of a table share their search tables: each row is split as it
// would be alone, whatever rows came before it, long ones included.
TEST(Blocks, TableRowsSplitAsEachWouldAlone) {
  const std::string head = "a|b\n---|---\n";
  const std::string x70(70, 'x');
  const std::vector<std::string> rows = {"[c|d] x | e",  "[c]  [x|y] | e",        "``c|`d | e",
                                         "[" + x70 + "|y] | z", "`" + x70 + "|` | w", "c | " + x70 + " [|] d",
                                         "\\| " + x70 + " ] | v"};
  const auto body_of = [](const std::string& html) {
    const std::size_t begin = html.find("<tbody>\n") + 8;
    return html.substr(begin, html.find("</tbody>") - begin);
  };
  std::string alone;
  for (const std::string& row : rows) alone += body_of(render(head + row + "\n"));
  std::string together = head;
  for (const std::string& row : rows) together += row + "\n";
  EXPECT_EQ(body_of(render(together)), alone);
  std::string reversed = head, reversed_alone;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    reversed += *row + "\n";
    reversed_alone += body_of(render(head + *row + "\n"));
  }
  EXPECT_EQ(body_of(render(reversed)), reversed_alone);
}

TEST(Blocks, SeventeenthQuoteWritesItsTextEscaped) {
  const std::string open(17, '>');
  std::string expected;
  for (int k = 0; k < 17; ++k) expected += "<blockquote>\n";
  expected += "a &amp; b\n\n# h\n";
  for (int k = 0; k < 17; ++k) expected += "</blockquote>\n";
  EXPECT_EQ(render(open + " a & b\n" + open + "\n" + open + " # h"), expected);
}

TEST(Blocks, UnclosedFenceAtTheEndOfABodyWithoutLineEndAddsNothing) {
  Document doc;
  std::string out;
  parse_blocks(doc, out, "```\ncode", 2);
  EXPECT_EQ(out, "<pre><code>code</code></pre>\n");
}

// A fence still open where a footnote body ends without a line end: the
// code is the rest of the body and nothing follows it, whether the body ends
// in the fence's first line, in a quote, or fills exactly 64 bytes.
TEST(Blocks, UnclosedFenceEndingAFootnoteBodyAddsNoByte) {
  const std::string filled = "[^1]\n\n[^1]: ```\n    " + std::string(60, 'x');
  Document doc;
  preprocess(doc, filled);
  ASSERT_EQ(doc.footnotes.size(), 1u);
  ASSERT_EQ(footnote_body(doc.footnotes[0]).size(), 64u);
  const std::string head =
      "<p><sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup></p>\n\n<div class=\"footnotes\">\n<hr/>\n"
      "<ol>\n\n<li id=\"fn1\">\n";
  const std::string tail = "</li>\n\n</ol>\n</div>\n";
  const TextCase cases[] = {
      {"[^1]\n\n[^1]: ```\n    b", head + "<pre><code>b</code></pre>\n" + tail},
      {"[^1]\n[^1]: >```\n >g", head + "<blockquote>\n<pre><code>g</code></pre>\n</blockquote>\n" + tail},
      {filled, head + "<pre><code>" + std::string(60, 'x') + "</code></pre>\n" + tail},
  };
  for (const TextCase& c : cases) EXPECT_EQ(render(c.input), c.expected) << test_support::visible(c.input);
}

TEST(Blocks, LastLineOfABodyWithoutLineEndIsNoTableRow) {
  Document doc;
  std::string out;
  parse_blocks(doc, out, "a|b\n---|---\nc|d", 2);
  EXPECT_EQ(out,
            "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n\n<tbody>\n</tbody>\n</table>\n\n"
            "<p>c|d</p>\n");
}

}  // namespace
}  // namespace markdown

namespace markdown::block {
namespace {

TEST(Blocks, RuleLinesOfAnyLength) {
  // Long lines are looked at a block at a time past the third mark, so the
  // stray byte and the third mark stand on either side of the block bounds.
  for (std::size_t gap = 0; gap < 150; ++gap) {
    const std::string spaces(gap, ' ');
    EXPECT_TRUE(is_horizontal_rule("***" + spaces)) << gap;
    EXPECT_TRUE(is_horizontal_rule("_ _" + spaces + "_" + spaces)) << gap;
    EXPECT_TRUE(is_horizontal_rule(" ---" + std::string(gap, '-'))) << gap;
    EXPECT_FALSE(is_horizontal_rule("* *" + spaces)) << gap;
    EXPECT_FALSE(is_horizontal_rule("***" + spaces + "a")) << gap;
    EXPECT_FALSE(is_horizontal_rule("***" + std::string(gap, '*') + "-")) << gap;
    EXPECT_FALSE(is_horizontal_rule("---" + spaces + "\t")) << gap;
  }
  EXPECT_FALSE(is_horizontal_rule("    ***"));
  EXPECT_FALSE(is_horizontal_rule("   "));
  EXPECT_FALSE(is_horizontal_rule("==="));
}

TEST(Blocks, RunsOfAnyLengthInLineShapes) {
  // Runs shorter and longer than a block, ending on either side of its bounds.
  for (std::size_t n = 0; n < 150; ++n) {
    const std::string spaces(n, ' ');
    EXPECT_EQ(indentation(spaces + "x"), n);
    EXPECT_EQ(indentation(spaces), n);
    EXPECT_EQ(run_end(spaces + "x" + spaces, n + 1, ' '), 2 * n + 1);
    EXPECT_EQ(run_start(spaces + "x" + spaces, 0, 2 * n + 1, ' '), n + 1);
    EXPECT_EQ(run_start(spaces + spaces, n / 2, 2 * n, ' '), n / 2);
    EXPECT_EQ(setext_level(std::string(n + 1, '=') + spaces), 1) << n;
    EXPECT_EQ(setext_level(std::string(n + 1, '-') + spaces + "-"), n == 0 ? 2 : 0) << n;
    EXPECT_EQ(has_fence_shape(std::string(n, '`') + "x"), n >= 3) << n;
  }
}

TEST(Blocks, FencesAndHeadingMarksOfAnyLength) {
  for (std::size_t n = 3; n < 150; n += 7) {
    const std::string marks(n, '#'), spaces(n, ' ');
    EXPECT_EQ(render(std::string("# a") + spaces + marks), "<h1>a</h1>\n") << n;
    // spaces after closing hashes protect them
    EXPECT_EQ(render(std::string("# a") + spaces + marks + spaces), std::string("<h1>a") + spaces + marks + "</h1>\n");
    EXPECT_EQ(render(std::string("## ") + marks + "a" + marks), std::string("<h2>") + marks + "a</h2>\n");
    const std::string fence(n, '~');
    EXPECT_EQ(render(fence + "\nx\n" + fence + "  \ny\n"), "<pre><code>x\n</code></pre>\n\n<p>y</p>\n") << n;
    EXPECT_EQ(render(fence + "\nx\n" + std::string(n - 1, '~') + "\n"),
              std::string("<pre><code>x\n") + std::string(n - 1, '~') + "\n</code></pre>\n")
        << n;
    EXPECT_EQ(render(std::string(n + 1, ' ') + "x\n"), std::string("<pre><code>") + std::string(n - 3, ' ') + "x\n</code></pre>\n");
  }
}

}  // namespace
}  // namespace markdown::block
