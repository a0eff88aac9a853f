// The inline half of the renderer on single regions, and the tables that keep
// its searches linear held against plain scans of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "markdown/document.h"
#include "markdown/inline.h"
#include "markdown/region_index.h"
#include "tests/markdown/plain_scans.h"
#include "tests/support/run_process.h"

namespace markdown {
namespace {

// Holds the inline renderer to exact output bytes, then holds its table-backed searches to slow
// plain scans of the same text. The rendering tests list inputs with their expected HTML and go
// through render_inline, which runs parse_inline on a fresh or a prepared Document at a chosen
// depth. The search tests build a Region over a text and a Document and ask it many questions in a
// row, since the answers may come from tables filled by earlier questions. A Document passed in by
// a test carries its link and footnote definitions, and the footnotes already numbered, from one
// call to the next.
struct InlineCase {
  std::string input;
  std::string expected;
};

// The Document is the caller's, so what one call changes in it, such as a footnote's number, is
// seen by the next call. The depth is handed straight to parse_inline, which lets the nesting
// tests start close to the limit without building deeply nested input.
std::string render_inline(Document& doc, std::string_view text, int depth = 1) {
  std::string out;
  parse_inline(doc, out, text, depth);
  return out;
}

// Each call gets a new Document, so no reference or footnote is defined and bracketed names can
// only stay text.
std::string render_inline(std::string_view text, int depth = 1) {
  Document doc;
  return render_inline(doc, text, depth);
}

void expect_all(const std::vector<InlineCase>& cases) {
  for (const InlineCase& c : cases)
    EXPECT_EQ(render_inline(c.input), c.expected) << test_support::visible(c.input);
}

// The start of a run counts as well as the byte before: after a code span the star opens although
// a backtick precedes it, and after an escaped backslash the underscore opens too. A quote or a
// letter in front keeps the marker as text.
TEST(InlineEmphasis, OpensOnlyAtTheRunStartOrAfterBlankAngleOrParen) {
  expect_all({
      {"*x*", "<em>x</em>"},
      {"_x y_", "<em>x y</em>"},
      {"a*x*", "a*x*"},
      {"a_x_", "a_x_"},
      {"(*x*)", "(<em>x</em>)"},
      {">_x_", "&gt;<em>x</em>"},
      {"\"*x*\"", "&quot;*x*&quot;"},
      {"`c`*x*", "<code>c</code><em>x</em>"},
      {"\\_x_", "_x_"},
      {"x\\\\_y_", "x\\<em>y</em>"},
  });
}

// A single closer must not follow a blank or stand before a letter, while a double one may stand
// before a letter: "*x*y" stays text but "**x**y" is strong. A refused closer is not made up for
// by a later one, as "_a_b_" shows. Four markers in a row open nothing.
TEST(InlineEmphasis, ClosingRules) {
  expect_all({
      {"* x*", "* x*"},
      {"*x *y*", "*x <em>y</em>"},  // the inner opener cancels the outer one
      {"*x*y", "*x*y"},
      {"**x**y", "<strong>x</strong>y"},
      {"_a_b_", "_a_b_"},
      {"*a\n*", "*a\n*"},
      {"**x * y**", "<strong>x * y</strong>"},
      {"**x **y**", "**x <strong>y</strong>"},
      {"***x***", "<strong><em>x</em></strong>"},
      {"***x** y*", "***x** y*"},
      {"****x****", "****x****"},
      {"*x `*` y*", "<em>x <code>*</code> y</em>"},
      {"_^()_", "__"},  // empty content refuses the element
  });
}

TEST(InlineEmphasis, StrikethroughNeedsExactlyTwoTildes) {
  expect_all({
      {"~~x~~", "<del>x</del>"},
      {"~x~", "~x~"},
      {"~~~x~~~", "~~~x~~~"},
      {"~~a *b* c~~", "<del>a <em>b</em> c</del>"},
  });
}

// A closer is the first place with as many backticks in a row as the opener, even inside a longer
// run: in the fifth case the pair in the middle closes one span and opens the next. When three
// find no closer, the first is written as text and the remaining two are tried again. Blanks at
// the edges of the content are dropped.
TEST(InlineCodeSpan, RunsOfBackticks) {
  expect_all({
      {"`x`", "<code>x</code>"},
      {"``x`y``", "<code>x`y</code>"},
      {"`` x ``", "<code>x</code>"},
      {"```x``", "`<code>x</code>"},
      {"`x``y`", "<code>x</code><code>y</code>"},
      {"`  `", "<code></code>"},
      {"`<&amp;>`", "<code>&lt;&amp;amp;&gt;</code>"},
      {"`open", "`open"},
      {"`a\nb`", "<code>a\nb</code>"},
  });
}

// A backslash vanishes only before an escapable byte, so it stays before q and before the
// apostrophe. Entities pass by shape, not by meaning: "&;" goes through untouched, while an
// underscore in the name or a missing semicolon gets the ampersand escaped. Two or more blanks
// before a newline turn into a break, but at the end of the region they are kept.
TEST(InlineText, EscapesEntitiesAndLineBreaks) {
  expect_all({
      {"\\[x\\]", "[x]"},
      {"\\q \\' \\", "\\q \\&#39; \\"},
      {"\\&amp;", "&amp;amp;"},
      {"&lt;&#60;&x1; &; &#;", "&lt;&#60;&x1; &; &#;"},
      {"& x &a_b; &copy", "&amp; x &amp;a_b; &amp;copy"},
      {"a  \nb", "a<br/>\nb"},
      {"a   \nb", "a<br/>\nb"},
      {"a \nb", "a \nb"},
      {"`c`  \nb", "<code>c</code><br/>\nb"},
      {"a  ^()  \nb", "a<br/>\nb"},  // also the spaces before the empty superscript
      {"a\\  \nb", "a\\<br/>\nb"},
      {"a  ", "a  "},
  });
}

// NUL is a member of the escapable bytes, the host separators, the trailing
// punctuation and the local-part bytes; everywhere else it is plain text.
TEST(InlineText, NulBelongsToFourByteSets) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of each literal; without it the string would be cut at its
  // first NUL. In links the address gets the NUL as %00 while the label keeps the raw byte.
  expect_all({
      {"a\\\0b and \\\0"s, "a\0b and \0"s},
      {"see http://al\0path here"s, "see <a href=\"http://al%00path\">http://al\0path</a> here"s},
      {"http://a\0"s, "http://a\0"s},  // like a dot, it must not be the last byte
      {"http://a.b\0 and www.c.d\0"s,
       "<a href=\"http://a.b\">http://a.b</a>\0 and <a href=\"http://www.c.d\">www.c.d</a>\0"s},
      {"www.a.b\0\0."s, "<a href=\"http://www.a.b\">www.a.b</a>\0\0."s},
      {"write x\0@a.b"s, "write <a href=\"mailto:x%00@a.b\">x\0@a.b</a>"s},
      {"x@a.b\0"s, "<a href=\"mailto:x@a.b\">x@a.b</a>\0"s},  // no domain byte
      {"\0*b*"s, "\0*b*"s},                                     // no blank before emphasis
  });
}

// The word form runs to the next blank and may nest, so in "x^a^b c" the second superscript lies
// inside the first. The parenthesised form ends at the first closing parenthesis outside a code
// span, and with empty content it disappears together with its caret.
TEST(InlineSuperscript, WordAndParenthesisedForms) {
  expect_all({
      {"x^2", "x<sup>2</sup>"},
      {"x^(a b)c", "x<sup>a b</sup>c"},
      {"x^(a", "x^(a"},
      {"x^(", "x^("},
      {"x^()y", "xy"},
      {"x^ y", "x^ y"},
      {"x^", "x^"},
      {"x^(a)b)", "x<sup>a</sup>b)"},
      {"x^a^b c", "x<sup>a<sup>b</sup></sup> c"},
      {"x^(`)`)", "x<sup><code>)</code></sup>"},
  });
}

// A tag is one unit up to its '>': stars inside it are not emphasis, and an entity inside it is
// escaped again. What follows the tag is parsed as usual.
TEST(InlineHtml, TagsAndCommentsAreWrittenEscaped) {
  expect_all({
      {"<i>x</i>", "&lt;i&gt;x&lt;/i&gt;"},
      {"<i *x* &amp;>", "&lt;i *x* &amp;amp;&gt;"},
      {"a <- b", "a &lt;- b"},
      {"<!-- *x* -->", "&lt;!-- *x* --&gt;"},
      {"<!-->*x*", "&lt;!--&gt;<em>x</em>"},
      {"<!-- open", "&lt;!-- open"},
      {"<i\nx>", "&lt;i\nx&gt;"},
  });
}

// The scheme needs more than one letter: "ab:c" links, "x:y" does not. A mailto: prefix stays in
// the address but is left out of the label. An escaped '>' does not end the link, and a blank
// inside rules it out.
TEST(InlineHtml, AngleAutolinks) {
  expect_all({
      {"<a@b.c>", "<a href=\"mailto:a@b.c\">a@b.c</a>"},
      {"<ab:c>", "<a href=\"ab:c\">ab:c</a>"},
      {"<mailto:q>", "<a href=\"mailto:q\">q</a>"},
      {"<ab:x\\>y>", "<a href=\"ab:x%3Ey\">ab:x&gt;y</a>"},
      {"<x:y>", "&lt;x:y&gt;"},
      {"<ab:y z>", "&lt;ab:y z&gt;"},
      {"<ab:y", "&lt;ab:y"},
      {"<a_b@c>", "&lt;a_b@c&gt;"},
  });
}

// A letter before the scheme blocks the link, a digit does not, and a host without a dot stays
// text. Trailing punctuation, an unmatched closing parenthesis and a trailing entity are left
// outside the link. For mail addresses a final dot is left out only at the end of the text; with
// more text after it the address is refused.
TEST(InlineAutolink, BareForms) {
  expect_all({
      {"see www.x.org.", "see <a href=\"http://www.x.org\">www.x.org</a>."},
      {"xwww.a.b", "xwww.a.b"},
      {"https://x.org/a_(b)", "<a href=\"https://x.org/a_(b)\">https://x.org/a_(b)</a>"},
      {"(http://x.org)", "(<a href=\"http://x.org\">http://x.org</a>)"},
      {"ahttp://x.org http://x", "ahttp://x.org http://x"},
      {"1ftp://x.y", "1<a href=\"ftp://x.y\">ftp://x.y</a>"},
      {"me@x.org", "<a href=\"mailto:me@x.org\">me@x.org</a>"},
      {"me@x me@x.o1", "me@x me@x.o1"},
      {"me@x.org.", "<a href=\"mailto:me@x.org\">me@x.org</a>."},
      {"me@x.org. Hi", "me@x.org. Hi"},
      {"www.a.b/&amp;", "<a href=\"http://www.a.b/\">www.a.b/</a>&amp;"},
      {"www.a.b/<c>", "<a href=\"http://www.a.b/\">www.a.b/</a>&lt;c&gt;"},
  });
}

// Parentheses in the destination must balance unless escaped. A quoted part is a title only when
// it ends right before the closing parenthesis; with " y" after it, the quotes and blanks become
// part of the address as %22 and %20.
TEST(InlineLinks, InlineForm) {
  expect_all({
      {"[t](/u)", "<a href=\"/u\">t</a>"},
      {"[t](/u 'x')", "<a href=\"/u\" title=\"x\">t</a>"},
      {"[t]( <a b> )", "<a href=\"a%20b\">t</a>"},
      {"[t](/a(b)c)", "<a href=\"/a(b)c\">t</a>"},
      {"[t](/a(b)", "[t](/a(b)"},
      {"[t](\\(x)", "<a href=\"(x\">t</a>"},
      {"[t](/u \"x)", "[t](/u &quot;x)"},
      {"[t](/u \"x\" y)", "<a href=\"/u%20%22x%22%20y\">t</a>"},
      {"[*a*](/u)", "<a href=\"/u\"><em>a</em></a>"},
      {"[](/u)", "<a href=\"/u\"></a>"},
      {"[a [b] c](/u)", "<a href=\"/u\">a [b] c</a>"},
  });
}

// The alt text is taken raw, so the stars in it remain, unlike in link text.
TEST(InlineLinks, Images) {
  expect_all({
      {"![i](/p)", "<img src=\"/p\" alt=\"i\"/>"},
      {"x![*i*](/p 't')", "x<img src=\"/p\" alt=\"*i*\" title=\"t\"/>"},
      {"![i]()", "[i]()"},  // refused, and its '!' is gone
      {"\\![i](/p)", "!<a href=\"/p\">i</a>"},
  });
}

TEST(InlineLinks, ReferenceForms) {
  Document doc;
  // The backslash in the stored address is resolved when the reference is rendered, which is why
  // the outputs show "/r*". Names match without regard to case, but blanks inside the brackets
  // count, so "[ r]" finds nothing.
  add_link_definition(doc, LinkDefinition{"r", "/r\\*", "T", true});
  const std::vector<InlineCase> cases = {
      {"[t][r]", "<a href=\"/r*\" title=\"T\">t</a>"},
      {"[t] [R]", "<a href=\"/r*\" title=\"T\">t</a>"},
      {"[r][]", "<a href=\"/r*\" title=\"T\">r</a>"},
      {"[R]", "<a href=\"/r*\" title=\"T\">R</a>"},
      {"[r]x", "<a href=\"/r*\" title=\"T\">r</a>x"},
      {"[r][nope]", "[r][nope]"},  // no fallback to the shortcut
      {"[ r]", "[ r]"},
      {"![r]", "<img src=\"/r*\" alt=\"r\" title=\"T\"/>"},
  };
  for (const InlineCase& c : cases) EXPECT_EQ(render_inline(doc, c.input), c.expected) << c.input;
}

// Only the bare forms are switched off; an angle autolink still becomes an anchor within the
// anchor. In the last case the inner link's end switches them on again while the outer text is
// still being rendered, so the www address links.
TEST(InlineLinks, BareAutolinksAreOffInLinkTextUntilANestedLinkEnds) {
  expect_all({
      {"[www.a.b](/u)", "<a href=\"/u\">www.a.b</a>"},
      {"[a@b.c x](/u)", "<a href=\"/u\">a@b.c x</a>"},
      {"[<a@b.c>](/u)", "<a href=\"/u\"><a href=\"mailto:a@b.c\">a@b.c</a></a>"},
      {"[[x](/i) www.a.b](/o)",
       "<a href=\"/o\"><a href=\"/i\">x</a> <a href=\"http://www.a.b\">www.a.b</a></a>"},
  });
}

// Numbers follow the order of reference, not of definition: m is defined second but gets 1. A
// second reference to n no longer counts as a footnote, so its bracket is text and the caret
// starts a superscript.
TEST(InlineFootnotes, NumberedOnFirstReferenceOnly) {
  Document doc;
  add_footnote_definition(doc, "n", "body");
  add_footnote_definition(doc, "m", "other");
  EXPECT_EQ(render_inline(doc, "a[^M] b[^n] c[^N]"),
            "a<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup>"
            " b<sup id=\"fnref2\"><a href=\"#fn2\" rel=\"footnote\">2</a></sup>"
            " c[<sup>N]</sup>");
  // Unknown and empty names take the same way out as a repeated reference.
  EXPECT_EQ(render_inline(doc, "[^x] [^]"), "[<sup>x]</sup> [<sup>]</sup>");
}

// Depth 16 is the last one parsed. Emphasis at 15 renders its content at 16, where the code span
// still works; from 16 the content lands at 17 and is only escaped. Two superscripts from 15 reach
// 17 as well.
TEST(InlineNesting, ARegionPastTheLimitIsWrittenAsText) {
  EXPECT_EQ(render_inline("*a* <b>&amp;", 17), "*a* &lt;b&gt;&amp;amp;");
  EXPECT_EQ(render_inline("*`a`*", 15), "<em><code>a</code></em>");
  EXPECT_EQ(render_inline("*`a`*", 16), "<em>`a`</em>");
  EXPECT_EQ(render_inline("x^^`a`", 15), "x<sup><sup>`a`</sup></sup>");
}

TEST(InlineNesting, LinksCountTheirParts) {
  Document doc;
  add_link_definition(doc, LinkDefinition{"r", "/r", "", false});
  add_link_definition(doc, LinkDefinition{"`a`", "/s", "", false});
  struct DepthCase {
    std::string input;
    int deepest_parsed;  // the region depth at which the code span still renders
  };
  // The link itself adds one level, and a destination and a title add one each. With both, text
  // starting at 13 is parsed at 13 + 3 = 16, the deepest level allowed; with neither, 15 is
  // enough.
  const DepthCase cases[] = {
      {"[`a`]()", 15},
      {"[`a`](/u)", 14},
      {"[`a`]( \"t\")", 14},
      {"[`a`](/u \"t\")", 13},
      {"[`a`][r]", 14},
      {"[`a`]", 14},
  };
  // Both sides of the limit are checked: one level deeper the link is still written, but its text
  // keeps the backticks.
  for (const DepthCase& c : cases) {
    EXPECT_NE(render_inline(doc, c.input, c.deepest_parsed).find("<code>a</code>"), std::string::npos) << c.input;
    EXPECT_NE(render_inline(doc, c.input, c.deepest_parsed + 1).find(">`a`</a>"), std::string::npos) << c.input;
  }
}

TEST(InlineSearch, ClosingSearchSkipsCodeSpansAndBracketGroups) {
  struct SearchCase {
    std::string text;
    ClosingTarget target;
    std::size_t expected;
  };
  // Square brackets form groups and parentheses do not: in "[a]] " the first ']' belongs to the
  // group and the answer is 3, while in "(a) )" the first ')' at 2 is taken. A group hides its
  // stars only when a second part follows, either in parentheses or, even across a newline, in
  // brackets.
  const SearchCase cases[] = {
      {"a `*` *", ClosingTarget::star, 6},
      {"a [*] *", ClosingTarget::star, 3},      // a lone bracket group gives up its target
      {"a [*](u) *", ClosingTarget::star, 9},
      {"a [*]\n[u] *", ClosingTarget::star, 10},
      {"a \\* *", ClosingTarget::star, 5},
      {"\\\\*", ClosingTarget::star, 2},
      {"a ``*` *", ClosingTarget::star, 4},     // unclosed code span: the first target after it
      {"a [*", ClosingTarget::star, 3},
      {"a [b] (*", ClosingTarget::star, 7},
      {"a `", ClosingTarget::star, npos},
      {"[a]] ", ClosingTarget::close_bracket, 3},
      {"(a) )", ClosingTarget::close_paren, 2},
      // Far from the start: past the first look ahead.
      {std::string(100, 'a') + "*", ClosingTarget::star, 100},
      {std::string(100, 'a') + "`*` *", ClosingTarget::star, 104},
      {std::string(100, 'a'), ClosingTarget::star, npos},
  };
  // The plain scan is held to the same literal offsets as the table search. The random tests
  // further down use it as their reference, so it has to be right by itself first.
  for (const SearchCase& c : cases) {
    Document doc;
    Region region{c.text, doc};
    EXPECT_EQ(find_closing(region, c.target, 0), c.expected) << test_support::visible(c.text);
    EXPECT_EQ(plain_scans::closing(c.text, byte_of(c.target), 0), c.expected) << test_support::visible(c.text);
  }
}

TEST(InlineSearch, TheClosingTargetsAreTheirFiveBytesAndNoOther) {
  // Running through the whole byte range also covers values that are negative where char is
  // signed.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    ClosingTarget target{};
    const bool found = closing_target_of(c, target);
    EXPECT_EQ(found, c != '\0' && std::string_view("*_~])").find(c) != std::string_view::npos) << b;
    if (found) {
      EXPECT_EQ(byte_of(target), c) << b;
    }
  }
}

// One query of any of the searches, answered from the region's tables and by
// the plain scan of the text.
void expect_query_agrees(Region& region, std::mt19937& random, std::size_t from) {
  const std::string_view text = region.text;
  // The target is drawn for every query, including those whose search takes none.
  const ClosingTarget target = closing_targets[random() % closing_targets.size()];
  const char c = byte_of(target);
  // Mixing the searches on one region means a table filled by one kind of search is in place when
  // another kind asks.
  switch (random() % 5) {
    case 0:
      ASSERT_EQ(find_closing(region, target, from), plain_scans::closing(text, c, from))
          << test_support::visible(text) << " from " << from << " target " << c;
      break;
    case 1:
      // Only star, underscore and tilde are asked for in doubled form.
      if (c == ']' || c == ')') break;
      ASSERT_EQ(find_double_closing(region, target, from), plain_scans::double_closing(text, c, from))
          << test_support::visible(text) << " from " << from << " target " << c;
      break;
    case 2: {
      // The kinds that skip escapes start where no backslash stands before.
      if (from > 0 && text[from - 1] == '\\') break;
      // Seek::count serves as the end marker here, so a new kind is covered only if it is listed
      // before it.
      const auto kind = static_cast<Seek>(random() % static_cast<unsigned>(Seek::count));
      // Half of the queries have no limit; the others stop 0 to 39 bytes ahead, so an empty range
      // is tried too.
      const std::size_t limit = random() % 2 == 0 ? npos : from + random() % 40;
      ASSERT_EQ(seek(region, kind, from, limit), plain_scans::seek(text, kind, from, limit))
          << test_support::visible(text) << " from " << from << " kind " << static_cast<int>(kind);
      break;
    }
    case 3: {
      // Code span searches start just past a run.
      if (from == 0 || from >= text.size() || text[from] == '`' || text[from - 1] != '`') break;
      const std::size_t n = 1 + random() % 3;
      ASSERT_EQ(find_backtick_run(region, from, n), plain_scans::backtick_run(text, from, n))
          << test_support::visible(text) << " from " << from << " n " << n;
      // Walks back to the first backtick of the run that ends just before from. In "a``b" with
      // from 3, run becomes 1 and the length is 2.
      std::size_t run = from - 1;
      while (run > 0 && text[run - 1] == '`') --run;
      ASSERT_EQ(backticks_from(region, run), from - run);
      std::size_t opening = 0;
      ASSERT_EQ(code_span_close(region, run, opening), plain_scans::backtick_run(text, from, from - run))
          << test_support::visible(text) << " from " << run;
      // The opening length must be reported even when no closer exists.
      ASSERT_EQ(opening, from - run);
      break;
    }
    default:
      if (from > 0 && text[from - 1] == '\\') break;
      ASSERT_EQ(find_unbalanced_paren(region, from), plain_scans::unbalanced_paren(text, from))
          << test_support::visible(text) << " from " << from;
      break;
  }
}

// The text has between shortest and shortest + 199 bytes. Nearly all letters of the alphabet are
// markup, so groups, spans, escapes and quotes meet often.
std::string random_text(std::mt19937& random, std::size_t shortest) {
  const std::string alphabet = "*_~[]()`\\ \na'\"<>-!|";
  std::string text(shortest + random() % 200, ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

// The tables fill as the searches go; whatever the order of the searches,
// every answer must be the plain scan's.
TEST(InlineSearch, TablesAgreeWithPlainScansInAnyOrder) {
  // The fixed seed and the plain remainders give the same texts and queries on each run, so a
  // failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(random, round % 2 == 0 ? 1 : 100);
    Document doc;
    Region region{text, doc};
    // With the minimum length alternating by round, four rounds cover short and long texts, each
    // searched forwards and at random.
    const bool forward = round % 4 < 2;
    for (std::size_t query = 0; query < 3 * text.size(); ++query) {
      // Going forward, each offset is asked three times in a row; only the random order also asks
      // at the very end of the text.
      const std::size_t from = forward ? query / 3 : random() % (text.size() + 1);
      expect_query_agrees(region, random, from);
      // ASSERT in a helper leaves just the helper, so the caller has to stop by itself; otherwise
      // one wrong table would fail query after query.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Runs and spans longer than the searches' direct look agree with the plain
// scans too.
TEST(InlineSearch, LongRunsAgreeWithPlainScans) {
  const std::string b70(70, '`'), a70(70, 'a');
  const std::string texts[] = {b70 + "a" + b70, "`" + a70 + "`", b70 + "a`" + b70 + "`", "``" + a70 + "`" + b70};
  for (const std::string& text : texts) {
    Document doc;
    Region region{text, doc};
    for (std::size_t from = 1; from <= text.size(); ++from) {
      const bool past_run = text[from - 1] == '`' && (from == text.size() || text[from] != '`');
      // Asks for 1, 36 and 71 backticks. The last runs of the four texts are 70, 1, 72 and 71
      // long, so the longest request is tried against runs both shorter and long enough.
      for (std::size_t n = 1; past_run && n <= 71; n += 35) {
        ASSERT_EQ(find_backtick_run(region, from, n), plain_scans::backtick_run(text, from, n))
            << test_support::visible(text) << " from " << from << " n " << n;
      }
      // Asks from each backtick within a run, not just its first, and expects the count of those
      // left.
      if (text[from - 1] == '`') {
        std::size_t end = from;
        while (end < text.size() && text[end] == '`') ++end;
        ASSERT_EQ(backticks_from(region, from - 1), end - from + 1) << from;
      }
    }
  }
}

// Closers and parentheses on either side of where the direct looks change
// blocks or stop, escapes among them, agree with the plain scans.
TEST(InlineSearch, AnswersAroundTheLookBoundsAgreeWithPlainScans) {
  std::vector<std::string> texts = {"`", "``", "`a`", "``a`", "`a``", "(", ")", "\\)", "a)"};
  // The lengths lie around 16, 32, 48, 64, 128 and 256. With one backtick in front, 15 letters put
  // the closer exactly at offset 16.
  for (const std::size_t k : {13, 14, 15, 16, 17, 30, 31, 32, 33, 46, 47, 48, 49, 61, 62, 63, 64, 65, 66, 126, 127, 128,
                              129, 253, 254, 255, 256, 257}) {
    const std::string a(k, 'a');
    for (const std::string& tail : {std::string("`"), std::string("``"), std::string("`a"), "``a" + a})
      texts.push_back("`" + a + tail);
    texts.push_back("``" + a + "`a``" + a);
    texts.push_back(std::string(k, '`') + "a" + std::string(k, '`'));
    // The tails differ in which parenthesis is escaped: after one backslash the first is skipped
    // and the second counts, after two the backslash is the escaped byte and the parenthesis
    // counts.
    for (const std::string_view tail : {")", "\\a)", "\\))", "\\\\)", "()))", "\\(a))"}) {
      texts.push_back(a + std::string(tail));
      texts.push_back("(" + a + std::string(tail) + ")b");
    }
  }
  for (const std::string& text : texts) {
    Document doc;
    Region region{text, doc};
    for (std::size_t from = 0; from < text.size(); ++from) {
      if (text[from] == '`' && (from == 0 || text[from - 1] != '`')) {
        std::size_t end = from;
        while (end < text.size() && text[end] == '`') ++end;
        std::size_t opening = 0;
        // A run that reaches the end of the text has nothing after it that could close it, so the
        // expected answer is set without a scan.
        const std::size_t expected = end < text.size() ? plain_scans::backtick_run(text, end, end - from) : npos;
        ASSERT_EQ(code_span_close(region, from, opening), expected) << test_support::visible(text) << " " << from;
        ASSERT_EQ(opening, end - from);
      }
      if (from == 0 || text[from - 1] != '\\') {
        ASSERT_EQ(find_unbalanced_paren(region, from), plain_scans::unbalanced_paren(text, from))
            << test_support::visible(text) << " from " << from;
      }
    }
  }
}

// The tables keep their matches by blocks of 64 bytes: what a byte before a
// block's start decides (an escaping backslash, a blank before a quote, the
// start of "-->") must carry over, whichever way the searches come.
TEST(InlineSearch, BlockEdgesAgreeWithPlainScans) {
  const std::string patterns[] = {"\\'a'", "\\\\'a'", "\\\"a\"", "\\)a)", "\\>a>", " 'a \"", "\n\"a", "-->", "--a-->"};
  for (const std::string& pattern : patterns) {
    // Moves the pattern over offsets 56 to 72 and then 120 to 135, across the edges at 64 and 128.
    // At 63 a leading backslash is the last byte of one block and the quote it escapes the first
    // of the next.
    for (std::size_t at = 56; at < 136; at = at == 72 ? 120 : at + 1) {
      const std::string text = std::string(at, 'a') + pattern + std::string(70, 'a') + pattern;
      for (const bool forward : {true, false}) {
        // Each direction starts with a new Document, so the backward pass cannot lean on tables
        // the forward pass filled.
        Document doc;
        Region region{text, doc};
        for (std::size_t i = 0; i < text.size(); ++i) {
          const std::size_t from = forward ? i : text.size() - 1 - i;
          if (from > 0 && text[from - 1] == '\\') continue;
          for (unsigned k = 0; k < static_cast<unsigned>(Seek::count); ++k) {
            const auto kind = static_cast<Seek>(k);
            ASSERT_EQ(seek(region, kind, from), plain_scans::seek(text, kind, from, npos))
                << test_support::visible(text) << " from " << from << " kind " << k;
          }
        }
      }
    }
  }
}

// A region's tables live at its depth and serve the next region of that
// depth afresh.
TEST(InlineSearch, TheNextRegionOfADepthStartsWithEmptyTables) {
  std::mt19937 random(3);
  // One Document serves all the rounds on purpose. From the fourth round on, each of the depths 0
  // to 2 has been used by an earlier text, whose matches must not show up in the new answers.
  Document doc;
  for (int round = 0; round < 100; ++round) {
    const std::string text = random_text(random, 1);
    Region region{text, doc};
    region.depth = round % 3;
    for (std::size_t query = 0; query < text.size(); ++query) {
      expect_query_agrees(region, random, random() % (text.size() + 1));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Rooms small and large, some given back on the way, are aligned, apart, and
// keep what was written in them.
TEST(TableArena, RoomsStayApartAndKeepTheirBytes) {
  std::mt19937 random(11);
  TableArena arena;
  struct Room {
    unsigned char* bytes;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Room> rooms;
  for (int round = 0; round < 300; ++round) {
    // About a quarter of the rooms have 1024 to 6023 bytes, the rest 1 to 600.
    const std::size_t size = random() % 4 == 0 ? 1024 + random() % 5000 : 1 + random() % 600;
    auto* const bytes = static_cast<unsigned char*>(arena.allocate(size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::max_align_t), 0u);
    const auto fill = static_cast<unsigned char>(round);
    std::fill(bytes, bytes + size, fill);
    rooms.push_back({bytes, size, fill});
    if (random() % 3 == 0) {
      const std::size_t gone = random() % rooms.size();
      // Only rooms of at least 1024 bytes are given back here; smaller ones are held until the
      // end.
      if (rooms[gone].size >= 1024) {
        arena.release(rooms[gone].bytes, rooms[gone].size);
        // A released room leaves the list because its bytes may be handed out again and
        // overwritten.
        rooms.erase(rooms.begin() + static_cast<std::ptrdiff_t>(gone));
      }
    }
  }
  // Checked only after the last allocation, so that any later room overlapping an earlier one has
  // already left its mark.
  for (const Room& room : rooms)
    ASSERT_TRUE(std::all_of(room.bytes, room.bytes + room.size, [&](unsigned char b) { return b == room.fill; }));
}

// There is no time limit in the test itself; a search that starts over for each opener would show
// as a very long run on these 200000 bytes.
TEST(InlineRobustness, PathologicalRunsFinish) {
  // Runs of an opener that never closes stay text, each unit as it would
  // stand alone.
  struct Run {
    std::string unit;
    std::string each;  // what every unit of the run becomes
  };
  const Run runs[] = {{"[", "["},       {"*", "*"},         {"`", "`"},
                      {"<", "&lt;"},    {"![[]()", "![<a href=\"\"></a>"},
                      {"[ (](", "[ (]("}, {"<!--", "&lt;!--"}, {"a@", "a@"},
                      {"[a](b \"t ", "[a](b &quot;t "}};
  for (const Run& run : runs) {
    std::string text, expected;
    while (text.size() < 200000) {
      text += run.unit;
      expected += run.each;
    }
    // Comparing inside EXPECT_TRUE makes a failure print the short unit rather than both long
    // texts.
    EXPECT_TRUE(render_inline(text) == expected) << run.unit;
  }
  // Superscripts nest up to the nesting limit; the carets past it are text.
  const std::string carets(200000, '^');
  // Rendering starts at depth 1, and each depth from 1 to 16 uses up one caret. The other 200000 -
  // 16 land at depth 17 and are written as they are.
  std::string nested;
  for (int i = 0; i < 16; ++i) nested += "<sup>";
  nested += std::string(200000 - 16, '^');
  for (int i = 0; i < 16; ++i) nested += "</sup>";
  EXPECT_TRUE(render_inline(carets) == nested);
  // Refused images whose titles all end at one far ')'.
  std::string refused;
  while (refused.size() < 100000) refused += "![a]( \"t\" ";
  refused += std::string(100000, ' ') + ")";
  // Comparing the first 23 bytes covers one whole unit and the start of the next, enough to see
  // that both have lost their '!' and stayed text.
  EXPECT_EQ(render_inline(refused).substr(0, 23), "[a]( &quot;t&quot; [a](");
}

}  // namespace
}  // namespace markdown
