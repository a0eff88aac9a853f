// The page's changes to the renderer's documentation HTML, and the items
// found in code: tables of input and the exact result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/docs_html.h"
#include "page/items.h"
#include "page/page_ids.h"

namespace {

using page::PageIds;

struct HtmlCase {
  std::string name;
  std::string html;
  std::string want;
};

TEST(DocsHtml, ChangesOnlyIdsAndRustCodeBlocks) {
  const HtmlCase cases[] = {
      {"plain text and links stay", "<p>a &amp; <a href=\"javascript:x\">b</a> id=&quot;fn1&quot;</p>\n",
       "<p>a &amp; <a href=\"javascript:x\">b</a> id=&quot;fn1&quot;</p>\n"},
      {"heading gets an id from its text", "<h2>Hello <code>World</code>!</h2>\n",
       "<h2 id=\"hello-world\">Hello <code>World</code>!</h2>\n"},
      {"footnote ids already on the page are renamed, both ways",
       "<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup><li id=\"fn1\">"
       "<a href=\"#fnref1\" rev=\"footnote\">&#8617;</a>",
       "<sup id=\"fnref1-2\"><a href=\"#fn1-2\" rel=\"footnote\">1</a></sup><li id=\"fn1-2\">"
       "<a href=\"#fnref1-2\" rev=\"footnote\">&#8617;</a>"},
      {"a footnote in a heading is renamed too",
       "<h1>T<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup></h1>\n<li id=\"fn1\">",
       "<h1 id=\"t1\">T<sup id=\"fnref1-2\"><a href=\"#fn1-2\" rel=\"footnote\">1</a></sup></h1>\n"
       "<li id=\"fn1-2\">"},
      {"an unclosed heading or code block in raw HTML stops no renaming",
       "<h2>x <pre><code>y\n<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup>",
       "<h2>x <pre><code>y\n<sup id=\"fnref1-2\"><a href=\"#fn1-2\" rel=\"footnote\">1</a></sup>"},
      {"other in-page links stay", "<a href=\"#struct.A\">A</a>", "<a href=\"#struct.A\">A</a>"},
      {"a bare code block is Rust; hidden lines wrapped without their marker",
       "<pre><code># use a;\nlet x = 1;\n    #\n#[derive(Debug)]\n</code></pre>\n",
       "<pre><code class=\"language-rust\"><span class=\"hidden-line\">use a;\n</span>let x = 1;\n"
       "<span class=\"hidden-line\">    \n</span>#[derive(Debug)]\n</code></pre>\n"},
      {"rustdoc attributes keep a block Rust", "<pre><code class=\"language-rust,no_run\"># a\n</code></pre>",
       "<pre><code class=\"language-rust\"><span class=\"hidden-line\">a\n</span></code></pre>"},
      {"another language stays as it is", "<pre><code class=\"language-toml\"># a = 1\n</code></pre>",
       "<pre><code class=\"language-toml\"># a = 1\n</code></pre>"},
  };
  for (const HtmlCase& c : cases) {
    PageIds ids = page::page_ids_with_fixed();
    ids.taken.insert({"fn1", "fnref1"});  // as if an earlier block had its note 1
    std::string out;
    page::append_page_docs_html(c.html, ids, out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(DocsHtml, RustdocAnchorsLeadToTheItemsOnThePage) {
  PageIds ids = page::page_ids_with_fixed();
  ids.taken.insert({"fn.visit", "type.Output"});
  std::string body =
      "<a href=\"#method.visit\">a</a><a href=\"#tymethod.visit\">b</a><a href=\"#associatedtype.Output\">c</a>"
      "<a href=\"#method.gone\">d</a><a href=\"#fn.visit\">e</a>";
  page::resolve_rustdoc_links(body, ids);
  EXPECT_EQ(body,
            "<a href=\"#fn.visit\">a</a><a href=\"#fn.visit\">b</a><a href=\"#type.Output\">c</a>"
            "<a href=\"#method.gone\">d</a><a href=\"#fn.visit\">e</a>");
}

TEST(PageIds, UniqueAndSafe) {
  PageIds ids = page::page_ids_with_fixed();
  EXPECT_EQ(page::unique_id(ids, "fn.new"), "fn.new");
  EXPECT_EQ(page::unique_id(ids, "fn.new"), "fn.new-2");
  EXPECT_EQ(page::unique_id(ids, "fn.new-2"), "fn.new-2-2");
  EXPECT_EQ(page::unique_id(ids, "fn.new"), "fn.new-3");
  EXPECT_EQ(page::unique_id(ids, "top"), "top-2");
  EXPECT_EQ(page::unique_id(ids, "impl-A<T>\"x"), "impl-A-T--x");
  EXPECT_EQ(page::unique_id(ids, "1st"), "id-1st");
  EXPECT_EQ(page::unique_id(ids, ""), "id-");
}

struct ItemCase {
  std::string line;
  std::vector<std::string> want;  // kind name, or nothing
};

TEST(Items, FoundByKeywordAfterVisibilityAndQualifiers) {
  const ItemCase cases[] = {
      {"fn a() {}", {"fn a"}},
      {"    pub(crate) const unsafe fn b<T>() {}", {"fn b"}},
      {"pub async fn c()", {"fn c"}},
      {"extern \"C\" fn d()", {"fn d"}},
      {"pub struct S<T>(T);", {"struct S"}},
      {"enum E { A }", {"enum E"}},
      {"pub unsafe trait T: Send {", {"trait T"}},
      {"impl<T: Clone> Display for Wrapper<T> where T: Debug {", {"impl Display for Wrapper<T>"}},
      {"impl S {", {"impl S"}},
      {"mod m;", {"mod m"}},
      {"pub const MAX: u32 = 1;", {"const MAX"}},
      {"const _: () = ();", {}},
      {"type Output = u8;", {"type Output"}},
      {"macro_rules! m {", {"macro m"}},
      {"let f = fn_name();", {}},
      {"// fn commented()", {}},
      {"fnord();", {}},
      {"pub fn r#match()", {"fn r#match"}},
  };
  for (const ItemCase& c : cases) {
    std::vector<page::Item> items;
    page::find_items(c.line, items);
    std::vector<std::string> got;
    for (const page::Item& item : items) got.push_back(item.kind + " " + item.name);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

}  // namespace
