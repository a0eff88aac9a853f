// Colours from the syntax tree: the HTML of small pieces of Rust, exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/highlight.h"

namespace {

// Compares the HTML the highlighter appends for short Rust snippets with markup written out by
// hand: whole outputs in a table, then hidden lines, then names that become links. Each test
// passes in an empty string and looks at what was added, so in the exact comparisons blanks,
// escapes and the nesting of spans all count. The link test also records which names the linker is
// asked about, and in what order.
struct ColourCase {
  std::string name;
  std::string code;
  std::string want;
};

TEST(Highlight, ColoursFromTheTree) {
  const ColourCase cases[] = {
      {"keywords, a function name, types; one span for a colour with blanks between",
       "pub fn f(x: u8) -> Foo {}",
       "<span class=\"k\">pub fn</span> <span class=\"f\">f</span>(x: "
       "<span class=\"t\">u8</span>) -&gt; <span class=\"t\">Foo</span> {}"},
      {"one colour in spans apart where more than blanks stand between",
       "pub(crate) unsafe  fn g(&mut self) -> Option<Foo> {}",
       "<span class=\"k\">pub</span>(<span class=\"k\">crate</span>) <span class=\"k\">unsafe  fn</span> "
       "<span class=\"f\">g</span>(&amp;<span class=\"k\">mut self</span>) -&gt; "
       "<span class=\"t\">Option</span>&lt;<span class=\"t\">Foo</span>&gt; {}"},
      {"strings, chars, numbers, escaped", "let s = \"<&>\"; let c = 'x'; 1.5",
       "<span class=\"k\">let</span> s = <span class=\"s\">&quot;&lt;&amp;&gt;&quot;</span>; "
       "<span class=\"k\">let</span> c = <span class=\"s\">'x'</span>; <span class=\"n\">1.5</span>"},
      {"comments and attributes whole", "#[derive(Debug)]\n// a \"b\"\n",
       "<span class=\"a\">#[derive(Debug)]</span>\n<span class=\"c\">// a &quot;b&quot;</span>\n"},
      {"a macro call with its bang, a method call, a lifetime", "fn g(y: &'a u8) { m!(x); x.go() }",
       "<span class=\"k\">fn</span> <span class=\"f\">g</span>(y: &amp;<span class=\"l\">'a</span> "
       "<span class=\"t\">u8</span>) { <span class=\"m\">m!</span>(x); x.<span class=\"f\">go</span>() }"},
      {"a word that is a keyword only by place stays plain", "let union = 1;",
       "<span class=\"k\">let</span> union = <span class=\"n\">1</span>;"},
  };
  for (const ColourCase& c : cases) {
    // Fresh for each case, because the function appends: a shared string would carry earlier
    // cases' HTML into the next comparison.
    std::string out;
    page::append_highlighted_rust(c.code, out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(Highlight, HiddenLinesWrappedAndTokensCutAtLineEnds) {
  std::string out;
  page::append_highlighted_rust("/* a\nb */ x\nfn f() {}\n", out, {false, true});
  EXPECT_EQ(out,
            "<span class=\"c\">/* a\n</span><span class=\"hidden-line\"><span class=\"c\">b */</span> x\n</span>"
            "<span class=\"k\">fn</span> <span class=\"f\">f</span>() {}\n");
}

TEST(Highlight, NamesLinkedWhereTheLinkerKnowsThem) {
  const std::string code = "fn g() -> Foo { helper(); m!(); local }";
  // The tokens come from the same function the docs use; here through code_tokens' caller.
  std::vector<std::string> asked;
  const page::NameLinker linker = [&](page::NameKind kind, std::string_view name, std::string_view,
                                      std::string& href) {
    // Recorded before the answer is chosen, so names that get no link are listed too.
    asked.push_back(std::to_string(static_cast<int>(kind)) + ":" + std::string(name));
    if (name == "Foo") href = "other.html#struct.Foo";
    return !href.empty();
  };
  std::string out;
  page::append_linked_rust(code, linker, out);
  EXPECT_NE(out.find("<a href=\"other.html#struct.Foo\" class=\"t\">Foo</a>"), std::string::npos) << out;
  // The order is that of the source. The defined name g and the plain word local are never asked
  // about, and the macro is asked for as m, without its bang.
  const std::vector<std::string> want = {
      std::to_string(static_cast<int>(page::NameKind::Type)) + ":Foo",
      std::to_string(static_cast<int>(page::NameKind::Value)) + ":helper",
      std::to_string(static_cast<int>(page::NameKind::Macro)) + ":m"};
  EXPECT_EQ(asked, want);
}

}  // namespace
