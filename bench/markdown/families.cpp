/*
 * Builds a list of named text generators, each of which makes a Markdown text of roughly a
 * requested size. Nothing large is built with the list itself: a text exists only once a caller
 * invokes a family's make function, so one list serves every size being timed. Small helpers cover
 * the common shapes (mirrored nesting, a repeated unit, a run of one character, numbered
 * definitions), and the remaining families bring their own lambda. The lambdas hold their strings
 * by value, because they outlive the helper call that created them. Names are also search keys,
 * since the scaling program can select families by a part of the name.
 */
#include "bench/markdown/families.h"

#include <string>

namespace bench {
namespace {

// k copies of `open`, then `middle`, then k copies of `close`, about size bytes.
std::string nested(std::string_view open, std::string_view middle, std::string_view close, std::size_t size) {
  // The middle is not counted, so the text can exceed size slightly. With "[" and "](b)", five
  // bytes a pair, size 1000 gives k = 200 and a text of 1001 bytes. The minimum of 1 keeps one
  // pair even when size is smaller than that.
  const std::size_t k = std::max<std::size_t>(1, size / (open.size() + close.size()));
  std::string text;
  text.reserve(k * (open.size() + close.size()) + middle.size());
  for (std::size_t i = 0; i < k; ++i) text += open;
  text += middle;
  for (std::size_t i = 0; i < k; ++i) text += close;
  return text;
}

Family repeated(std::string name, std::string unit) {
  // The length is rounded down to whole units, but never below one unit.
  return {std::move(name), [unit](std::size_t size) { return repeat(unit, size); }};
}

Family run_of(std::string name, char c) {
  return {std::move(name), [c](std::size_t size) { return std::string(size, c); }};
}

// Lines of `unit` made unique by a number, so that labels do not repeat.
Family numbered(std::string name, std::string before, std::string after, std::string tail_before = "",
                std::string tail_after = "") {
  return {std::move(name), [=](std::size_t size) {
            std::string defs, refs;
            // Definitions and references count together towards size, and the check comes before
            // each addition, so the text overshoots by less than one definition and its reference.
            for (std::size_t i = 0; defs.size() + refs.size() < size; ++i) {
              const std::string label = std::to_string(i);
              defs += before + label + after;
              // With both tails empty there is no second part, and before and after alone shape
              // the text.
              if (!tail_before.empty() || !tail_after.empty()) refs += tail_before + label + tail_after;
            }
            // All definitions come before the first reference: "[^0]: note", "[^1]: note" and so
            // on, then "[^0] [^1] ".
            return defs + refs;
          }};
}

}  // namespace

std::vector<Family> pathological_markdown_families() {
  std::vector<Family> f;
  // Deep nesting.
  f.push_back(run_of("quotes: > x n", '>'));
  f.push_back(repeated("quotes: 20 deep per line", std::string(20, '>') + " a\n"));
  f.push_back(repeated("quotes: > > > ... x n", "> "));
  f.push_back({"lists: staircase of indents", [](std::size_t size) {
                 std::string text;
                 // Line i is indented by 2i spaces, so each item can nest inside the one before.
                 // The indent returns to zero after 4096 lines, which is reached only after
                 // 16,789,504 bytes; smaller texts are one unbroken staircase.
                 for (std::size_t i = 0; text.size() < size; ++i) text += std::string(2 * (i % 4096), ' ') + "- a\n";
                 return text;
               }});
  f.push_back(repeated("lists: - - - ... on one line", "- "));
  f.push_back(repeated("lists: 1. 1. 1. ... on one line", "1. "));
  f.push_back(repeated("quote and list: > - > - ...", "> - "));
  // The closing part mirrors the opening one, so the delimiters pair from the inside out.
  f.push_back({"emphasis: *a _b ... b_ a*", [](std::size_t s) { return nested("*a _b ", "c", " b_ a*", s); }});
  f.push_back({"emphasis: ***...a...***", [](std::size_t s) { return nested("*", "a", "*", s); }});
  f.push_back({"strikethrough: ~~a ... ~~", [](std::size_t s) { return nested("~~a ", "b", " a~~", s); }});
  f.push_back({"brackets: [[[ a ]]]", [](std::size_t s) { return nested("[", "a", "]", s); }});
  f.push_back({"links: [[[a](b)](b)](b)", [](std::size_t s) { return nested("[", "a", "](b)", s); }});
  f.push_back({"link destination: ((( )))", [](std::size_t s) { return "[a](" + nested("(", "b", ")", s) + ")"; }});
  f.push_back({"superscript: ^(^(^( a )))", [](std::size_t s) { return nested("^(", "a", ")", s); }});
  f.push_back(repeated("superscript: ^(^(^( unclosed", "^("));
  // Long runs of one character.
  for (char c : std::string("*_~^[]`<>!\\&#|-=:(")) f.push_back(run_of(std::string("run of ") + c, c));
  f.push_back(repeated("run of '* ' pairs", "* "));
  f.push_back(repeated("run of '_ ' pairs", "_ "));
  f.push_back(run_of("one long line of a", 'a'));
  f.push_back(repeated("one long line of words", "word "));
  f.push_back({"tabs then text", [](std::size_t s) { return std::string(s, '\t') + "a"; }});
  // Many openers that never close.
  f.push_back(repeated("unclosed links: [a](", "[a]("));
  f.push_back(repeated("unclosed links: [a](b \"", "[a](b \""));
  f.push_back(repeated("unclosed brackets: [a", "[a"));
  f.push_back(repeated("undefined references: [a]", "[a] "));
  f.push_back(repeated("undefined references: [a][b]", "[a][b] "));
  f.push_back(repeated("unclosed code spans: `a", "`a "));
  f.push_back({"code spans of growing length", [](std::size_t s) {
                 std::string text;
                 // Backtick runs grow from 2 to 2048, then start again at 1. A code span closes
                 // only at a run of equal length, and no length recurs within the first 2,100,224
                 // bytes, so up to there every search for a closer fails.
                 for (std::size_t i = 1; text.size() < s; ++i) text += std::string(i % 2048 + 1, '`') + "a";
                 return text;
               }});
  f.push_back(repeated("![[]() repeated", "![[]()"));
  f.push_back(repeated("[ (]( repeated", "[ (]("));
  f.push_back({"unclosed <!-- then more", [](std::size_t s) { return "<!-- a" + repeat(" <!--", s); }});
  f.push_back(repeated("unclosed <!-- per line", "<!-- a\n"));
  f.push_back(repeated("unclosed <! and <?", "<!a <?a "));
  f.push_back(repeated("unclosed tags: <a href=", "<a href="));
  f.push_back(repeated("unclosed HTML blocks: <div>", "<div>\n\n"));
  f.push_back(repeated("unclosed HTML blocks: <div>a", "<div>\na\n"));
  f.push_back(repeated("emphasis openers: *a", "*a "));
  f.push_back(repeated("emphasis closers: a*", "a* "));
  f.push_back(repeated("mixed delimiters: *_~^`[", "*_~^`[ "));
  f.push_back(repeated("strong/em mix: **a*", "**a* "));
  f.push_back(repeated("intra-word: a_b*c", "a_b*c"));
  f.push_back(repeated("backslash escapes", "\\*\\_"));
  f.push_back(repeated("entities: &#", "&#"));
  f.push_back(repeated("entities: &amp without ;", "&amp"));
  // Autolinks.
  f.push_back(repeated("autolinks: www.", "www."));
  f.push_back(repeated("autolinks: http://", "http://"));
  f.push_back(repeated("autolinks: a@", "a@"));
  // The unit is 1002 bytes, so even a smaller request gets one full name.
  f.push_back({"autolinks: long name then @", [](std::size_t s) { return repeat(std::string(1000, 'a') + "@ ", s); }});
  f.push_back(repeated("autolinks: <http:// unclosed", "<http://a "));
  // Blocks by the thousand.
  f.push_back(repeated("one long paragraph", "a\n"));
  f.push_back(repeated("hard line breaks", "a  \n"));
  f.push_back(repeated("headings", "# a\n"));
  f.push_back(repeated("setext headings", "a\n=\n"));
  f.push_back(repeated("rules", "***\n"));
  f.push_back(repeated("long list", "- a\n"));
  f.push_back(repeated("long loose list", "- a\n\n"));
  f.push_back(repeated("nested list pairs", "- a\n  - b\n"));
  f.push_back(repeated("quote lines", "> a\n"));
  f.push_back(repeated("indented code", "    a\n"));
  f.push_back(repeated("fences open and close", "```\n"));
  // Only the first line is a fence, so everything after it stays code to the end of the text.
  f.push_back({"unclosed fence", [](std::size_t s) { return "```\n" + repeat("a\n", s); }});
  f.push_back(repeated("lines ending in CR", "a\r"));
  // Tables (a column of the delimiter row needs three dashes or colons).
  f.push_back({"huge table: many rows", [](std::size_t s) {
                 return "|a|b|c|\n|---|:-:|--:|\n" + repeat("|1|*2*|`3`|\n", s);
               }});
  f.push_back({"huge table: many columns", [](std::size_t s) {
                 const std::size_t columns = 1000;
                 // The second argument of repeat is bytes, not a count: "|a" takes 2 and "|---"
                 // takes 4, so both lines get 1000 cells. The two counts must agree for the lines
                 // to form a table.
                 return repeat("|a", 2 * columns) + "|\n" + repeat("|---", 4 * columns) + "|\n" +
                        repeat(repeat("|x", 2 * columns) + "|\n", s);
               }});
  f.push_back({"table: rows far wider than the header", [](std::size_t s) {
                 // Each row has 1000 cells under a single header column.
                 return "|a|\n|---|\n" + repeat(repeat("|x", 2000) + "|\n", s);
               }});
  f.push_back({"table: one row of many cells", [](std::size_t s) {
                 // The row has about s / 2 cells, against two columns in the header.
                 return "|a|b|\n|---|---|\n" + repeat("|x", s) + "|\n";
               }});
  f.push_back(repeated("table-like lines without a delimiter row", "a|b|c\n"));
  // Definitions.
  f.push_back(numbered("footnotes: definitions and references", "[^", "]: note\n", "[^", "] "));
  // No tails are passed, so the text is just "[^0] [^1] [^2] " and so on, with no label defined.
  f.push_back(numbered("footnotes: references without definitions", "[^", "] "));
  f.push_back(numbered("footnotes: each refers to the next", "[^", "]: see [^x]\n\n"));
  f.push_back(numbered("reference definitions and uses", "[", "]: /url\n", "[", "] "));
  // The first definition of a label wins, so all later ones are duplicates to be discarded.
  f.push_back(repeated("one reference defined many times", "[a]: /url\n"));
  f.push_back({"many uses of one reference", [](std::size_t s) { return "[a]: /url\n\n" + repeat("[a] ", s); }});
  return f;
}

}  // namespace bench
