// The page's changes to the renderer's documentation HTML: tables of input
// and the exact result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/docs_html.h"
#include "page/page_template.h"
#include "page/page_ids.h"

namespace {

using page::PageIds;

struct DocsCase {
  std::string name;
  std::string markdown;
  std::string want;  // the whole HTML of the block
};

// A resolver of a crate that has `Foo` and `crate::m::Bar` and nothing
// else: enough to tell each bracket and link form apart.
page::LinkAnswer fake_resolver(std::string_view dest, const page::DocsPlace&) {
  if (dest == "Foo" || dest == "`Foo`" || dest == "struct@Foo") return {page::LinkOutcome::Resolved, "a.html#struct.Foo", {}};
  if (dest == "crate::m::Bar") return {page::LinkOutcome::Resolved, "#struct.Bar", {}};
  // An empty answer means the text is no path to an item: [a b] and [1] keep their brackets, and
  // guide.md below keeps its link. Unresolved differs for an inline link, which then loses its
  // link: [x](crate::Nope) gives just x.
  if (dest.find(' ') != std::string_view::npos || dest == "1") return {};
  if (dest.ends_with(".md")) return {};
  return {page::LinkOutcome::Unresolved, {}, {}};
}

std::string render(std::string_view markdown, PageIds& ids, page::DocsOutput& result) {
  std::string out;
  page::append_docs_html(markdown, page::DocsPlace{10, 20, false}, fake_resolver, ids, out, result);
  return out;
}

// Where rustdoc's Markdown and leafpress's differ, and the page's own
// changes on the tree.
TEST(DocsHtml, RendersAsRustdocWithThePagesChanges) {
  // The suffixes follow from the ids taken in the loop below. fn1 and fnref1 are gone, so the
  // first footnote gets fn1-2 and fnref1-2, while the second finds fn2 free; the visible numbers
  // stay 1 and 2. Headings count differently: with examples taken, the next is examples-1, then
  // examples-2.
  const DocsCase cases[] = {
      {"a fence right under a paragraph line ends the paragraph; its hidden line stays hidden",
       "Text\n```\n# use a;\nlet x = 1;\n## attr\n```\n",
       "<p>Text</p>\n<pre><code class=\"language-rust\"><span class=\"hidden-line\"><span class=\"k\">use</span> a;\n"
       "</span><span class=\"k\">let</span> x = <span class=\"n\">1</span>;\n# attr\n</code></pre>\n"},
      {"task list", "- [ ] open\n- [x] done\n",
       "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n"
       "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>\n"},
      {"smart punctuation", "\"a\" it's -- b --- c...\n", "<p>\u201ca\u201d it\u2019s \u2013 b \u2014 c\u2026</p>\n"},
      {"table and single-tilde strikethrough", "| a |\n|---|\n| ~b~ |\n",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><del>b</del></td>\n</tr>\n"
       "</tbody>\n</table>\n"},
      {"footnotes numbered by first reference, ids taken on the page", "x[^b] y[^a]\n\n[^a]: A\n[^b]: B\n",
       "<p>x<sup id=\"fnref1-2\"><a href=\"#fn1-2\" rel=\"footnote\">1</a></sup> y<sup id=\"fnref2\"><a href=\"#fn2\" rel=\"footnote\">2</a></sup></p>\n"
       "<div class=\"footnotes\"><hr>\n<ol>\n<li id=\"fn1-2\">\n<p>B&nbsp;<a href=\"#fnref1-2\" rev=\"footnote\">&#8617;</a></p>\n</li>\n"
       "<li id=\"fn2\">\n<p>A&nbsp;<a href=\"#fnref2\" rev=\"footnote\">&#8617;</a></p>\n</li>\n</ol>\n</div>\n"},
      {"a footnote referred to from a table cell", "| a[^1] |\n|---|\n\n[^1]: x\n",
       "<table>\n<thead>\n<tr>\n<th>a<sup id=\"fnref1-2\"><a href=\"#fn1-2\" rel=\"footnote\">1</a></sup></th>\n</tr>\n"
       "</thead>\n</table>\n<div class=\"footnotes\"><hr>\n<ol>\n<li id=\"fn1-2\">\n"
       "<p>x&nbsp;<a href=\"#fnref1-2\" rev=\"footnote\">&#8617;</a></p>\n</li>\n</ol>\n</div>\n"},
      {"heading id from its text, unique on the page as rustdoc numbers them", "# Examples\n\n# Examples\n",
       "<h1 id=\"examples-1\">\nExamples\n</h1>\n<h1 id=\"examples-2\">\nExamples\n</h1>\n"},
      {"a bracket from [^ over a line break keeps its text and whole characters",
       "x [^ a \xc3\xa9\xc3\xa9##\nb \xc3\xa9|1] `[^c\nd]` [^ e [^\xc3\xa9\nf]\n",
       "<p>x [^ a \xc3\xa9\xc3\xa9##\nb \xc3\xa9|1] <code>[^c d]</code> [^ e [^\xc3\xa9\nf]</p>\n"},
      {"so too with backticks in it or an unclosed run before it", "``x [^ g```\xc3\xa9\nh]\n",
       "<p>``x [^ g```\xc3\xa9\nh]</p>\n"},
      {"raw HTML as text", "a <b>x</b>\n\n<div>\ny\n</div>\n", "<p>a &lt;b&gt;x&lt;/b&gt;</p>\n<p>&lt;div&gt;\ny\n&lt;/div&gt;</p>\n"},
      {"another language stays as it is", "```toml\n# a = 1\n```\n",
       "<pre><code class=\"language-toml\"># a = 1\n</code></pre>\n"},
      {"a link's destination as written", "[a](javascript:alert(1))\n", "<p><a href=\"javascript:alert(1)\">a</a></p>\n"},
      {"each bracket form resolved; a reference definition too",
       "[Foo], [`Foo`], [the foo][Foo], [Foo][], [text](struct@Foo), [Bar]\n\n[Bar]: crate::m::Bar\n",
       "<p><a href=\"a.html#struct.Foo\">Foo</a>, <a href=\"a.html#struct.Foo\"><code>Foo</code></a>, "
       "<a href=\"a.html#struct.Foo\">the foo</a>, <a href=\"a.html#struct.Foo\">Foo</a>, "
       "<a href=\"a.html#struct.Foo\">text</a>, <a href=\"#struct.Bar\">Bar</a></p>\n"},
      {"a link in a table cell", "| [Foo] |\n|---|\n",
       "<table>\n<thead>\n<tr>\n<th><a href=\"a.html#struct.Foo\">Foo</a></th>\n</tr>\n</thead>\n</table>\n"},
      {"unresolved: brackets stay, an inline link keeps only its text; escaped and non-path brackets stay",
       "[Nope] [x](crate::Nope) \\[Foo\\] [1] [a b] [guide](guide.md)\n",
       "<p>[Nope] x [Foo] [1] [a b] <a href=\"guide.md\">guide</a></p>\n"},
  };
  for (const DocsCase& c : cases) {
    // Fresh for each case, or ids given out in one would change the suffixes in the next.
    PageIds ids = page::page_ids_with_fixed();
    ids.taken.insert({"fn1", "fnref1", "examples"});  // as if an earlier block had them
    page::DocsOutput result;
    EXPECT_EQ(render(c.markdown, ids, result), c.want) << c.name;
  }
}

// rustdoc reads an item's docs cut by attributes as one text: a reference
// defined in the other part serves this one.
TEST(DocsHtml, ReferenceDefinedInANeighbouringBlock) {
  PageIds ids = page::page_ids_with_fixed();
  page::DocsOutput result;
  std::string out;
  // The last argument serves only for its definitions and adds nothing to the output. Labels match
  // without regard to case and with runs of spaces as one, so [the `foo`  Type] finds [The `Foo`
  // type], yet the shown text keeps its own case and both spaces. The angle brackets around
  // crate::m::Bar are no part of the destination, and the fence line above the definitions does
  // not hide them.
  page::append_docs_html("See [the `foo`  Type] and [x][Other].\n", page::DocsPlace{1, 1, false}, fake_resolver, ids,
                         out, result, "```\n[The `Foo` type]: Foo\n  [other]: <crate::m::Bar>\n");
  EXPECT_EQ(out, "<p>See <a href=\"a.html#struct.Foo\">the <code>foo</code>  Type</a> and <a href=\"#struct.Bar\">x</a>.</p>\n");
  const std::vector<page::Block> blocks = {
      {leafpress::LineKind::Doc, false, "a\n", 1},
      {leafpress::LineKind::Code, false, "#[cfg_attr(x, doc = \"\")]\n", 2},
      {leafpress::LineKind::Doc, false, "b\n", 3},
      {leafpress::LineKind::Code, false, "fn f() {}\n", 4},
      {leafpress::LineKind::Doc, false, "c\n", 5},
  };
  // The attribute between a and b does not part them, so each gets the other's text without its
  // own. The function ends the item, so c after it shares nothing with them.
  EXPECT_EQ(page::neighbour_docs(blocks, 0), "b\n");
  EXPECT_EQ(page::neighbour_docs(blocks, 2), "a\n");
  EXPECT_EQ(page::neighbour_docs(blocks, 4), "");
}

TEST(DocsHtml, ListsTheLinksItAskedAboutWithTheirLines) {
  PageIds ids = page::page_ids_with_fixed();
  page::DocsOutput result;
  render("First. Then.\n\nsee [Foo]\nand [Nope]\n", ids, result);
  ASSERT_EQ(result.links.size(), 2u);
  EXPECT_EQ(result.links[0].dest, "Foo");
  EXPECT_TRUE(result.links[0].resolved);
  EXPECT_EQ(result.links[0].line, 12u);
  EXPECT_EQ(result.links[1].dest, "Nope");
  EXPECT_FALSE(result.links[1].resolved);
  EXPECT_EQ(result.links[1].line, 13u);
  EXPECT_EQ(result.first_sentence, "First.");
}

// unique_id records each id it returns, so the order of the calls matters.
TEST(PageIds, UniqueAndSafe) {
  PageIds ids = page::page_ids_with_fixed();
  EXPECT_EQ(page::unique_id(ids, "fn.new"), "fn.new");
  EXPECT_EQ(page::unique_id(ids, "fn.new"), "fn.new-2");
  // fn.new-2 was handed out by the call above, so asking for it by name yields fn.new-2-2. The
  // next request for fn.new skips the taken -2 and gets -3.
  EXPECT_EQ(page::unique_id(ids, "fn.new-2"), "fn.new-2-2");
  EXPECT_EQ(page::unique_id(ids, "fn.new"), "fn.new-3");
  // top is among the fixed ids, so even the first request for it gets a suffix.
  EXPECT_EQ(page::unique_id(ids, "top"), "top-2");
  // The angle brackets and the quote each become one hyphen, so two stand before x.
  EXPECT_EQ(page::unique_id(ids, "impl-A<T>\"x"), "impl-A-T--x");
  // A text that starts with a digit, or is empty as in the next call, gets the prefix id-.
  EXPECT_EQ(page::unique_id(ids, "1st"), "id-1st");
  EXPECT_EQ(page::unique_id(ids, ""), "id-");
  EXPECT_EQ(page::unique_id(ids, "caf\u00e9"), "caf\u00e9");
  // Heading ids as rustdoc makes them.
  EXPECT_EQ(page::slug(" Web / Browser Focus "), "web--browser-focus");
  // Spaces turn into hyphens and the & between them is dropped, which leaves two hyphens; the
  // underscore stays.
  EXPECT_EQ(page::slug("Panics & `unsafe_code`"), "panics--unsafe_code");
  // No character of this text survives, so a fixed word takes the place of an empty id.
  EXPECT_EQ(page::slug("?!"), "heading");
}

}  // namespace
