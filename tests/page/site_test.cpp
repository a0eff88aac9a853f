// leafpress-page -o DIR on fixture trees: which pages are written where, the
// index, bad files, paths that try to leave the tree, and what a page holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/page/page_test_support.h"
#include "tests/support/run_process.h"

namespace {

using page_test::read;
using test_support::run_process;

const std::string binary = PAGE_BINARY;
const std::string leafpress = LEAFPRESS_BINARY;
const std::string crate = std::string(PAGE_FIXTURES) + "/crate";

// Each test gets a copy of the fixture crate in a temporary folder of its own, so it can add links
// or bad bytes without touching the fixture. As a local object it also cleans up when an ASSERT
// returns early. tree and out are built from work, so work has to stay the first member.
struct Site {
  std::string work = page_test::temporary_dir();
  std::string tree = work + "/tree";
  std::string out = work + "/out";
  Site() { page_test::copy_tree(crate, tree); }
  ~Site() { page_test::remove_tree(work); }
};

TEST(Site, MirrorsTheTreeSkipsTargetAndHiddenAndWritesTheIndex) {
  Site site;
  const auto result = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");  // not a terminal: no progress line
  // The whole list is compared, in this order, so a page made from target or from a hidden folder
  // would fail as an extra entry.
  const std::vector<std::string> want = {".leafpress-page-site", "index.html", "leafpress-page.css", "src/lib.rs.html",
                                         "src/shapes/mod.rs.html"};
  EXPECT_EQ(page_test::files_below(site.out), want);
  const std::string index = read(site.out + "/index.html");
  EXPECT_NE(index.find("<title>fixture-shapes</title>"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"src/lib.rs.html\">src/lib.rs</a><span class=\"summary\">Shapes and their "
                       "areas.</span>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<a href=\"src/shapes/mod.rs.html\">src/shapes/mod.rs</a><span class=\"summary\">The "
                       "shapes themselves.</span>"),
            std::string::npos);
  // Each page loads the site's own files from the top folder, nothing else.
  const std::string page = read(site.out + "/src/shapes/mod.rs.html");
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"../../leafpress-page.css\">"), std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'self';"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../../src/lib.rs.html\">src/lib.rs</a>"), std::string::npos);  // jump menu
}

TEST(Site, TitleOptionNamesTheSite) {
  Site site;
  ASSERT_EQ(run_process(binary, {}, {.args = {"--title=Shapes & Co", "-o", site.out, site.tree}}).exit_status, 0);
  EXPECT_NE(read(site.out + "/index.html").find("<title>Shapes &amp; Co</title>"), std::string::npos);
}

// A bad file must not stop the others: the run names it on stderr, writes the remaining pages and
// the index, and ends with status 1. The tree gets a file with a byte that is not UTF-8, a link to
// a file outside, a link to a file inside and a link to a folder.
TEST(Site, BadFilesGetNoPageTheRestIsWrittenAndTheStatusIs1) {
  Site site;
  page_test::write(site.tree + "/src/bad.rs", "/// fine\nfn a() {}\n\xFF\n");
  page_test::write(site.work + "/outside.rs", "fn outside() {}\n");
  ASSERT_EQ(symlink((site.work + "/outside.rs").c_str(), (site.tree + "/src/outside.rs").c_str()), 0);
  // A relative target is resolved from the link's own folder, src, so this one ends at
  // src/shapes/mod.rs.
  ASSERT_EQ(symlink("shapes/mod.rs", (site.tree + "/src/inside.rs").c_str()), 0);
  // This link leads to the folder that holds the tree itself; following it would come round to
  // src/up again without end.
  ASSERT_EQ(symlink(site.work.c_str(), (site.tree + "/src/up").c_str()), 0);
  const auto result = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
  EXPECT_EQ(result.exit_status, 1);
  // The text is compared whole, so the order counts too: both skipped links come before the bad
  // byte, although bad.rs sorts first by name. The 3 is the line of the \xFF, which follows two
  // complete lines.
  EXPECT_EQ(result.err, "leafpress-page: " + site.tree + "/src/outside.rs: skipped: a symbolic link to outside " +
                            site.tree + "\nleafpress-page: " + site.tree +
                            "/src/up: skipped: a symbolic link to a folder\nleafpress-page: " + site.tree +
                            "/src/bad.rs:3: not valid UTF-8\n");
  const auto files = page_test::files_below(site.out);
  const std::set<std::string> pages(files.begin(), files.end());
  EXPECT_TRUE(pages.contains("src/lib.rs.html"));
  EXPECT_TRUE(pages.contains("src/inside.rs.html"));  // a link that stays inside the tree
  EXPECT_FALSE(pages.contains("src/bad.rs.html"));
  EXPECT_FALSE(pages.contains("src/outside.rs.html"));
  for (const std::string& f : files) {
    EXPECT_FALSE(f.starts_with("src/up")) << f;
    EXPECT_EQ(f.find(".tmp"), std::string::npos) << "temporary file left: " << f;
  }
  EXPECT_EQ(read(site.out + "/index.html").find("bad.rs"), std::string::npos);
}

// Links from each page of the site to files that are not there.
std::vector<std::string> dead_links(const std::string& site) {
  namespace fs = std::filesystem;
  // Collects each href that does not lead to a regular file, as "page -> href"; an empty result
  // means the links hold. A link to another site would be listed too, as it is looked up as a file
  // like the rest.
  std::vector<std::string> dead;
  for (const std::string& name : page_test::files_below(site)) {
    if (!name.ends_with(".html")) continue;
    const fs::path dir = fs::path(site + "/" + name).parent_path();
    for (std::string href : page_test::attribute_values(read(site + "/" + name), "href")) {
      if (href.starts_with("#") || href.starts_with("javascript:")) continue;
      href = href.substr(0, href.find('#'));
      std::string path;  // the page writes %XX for bytes that are not plain
      for (std::size_t i = 0; i < href.size(); ++i) {
        // "%20" becomes the single byte 32, and i then skips the two digits. The bound makes sure
        // that both digits are there.
        if (href[i] == '%' && i + 2 < href.size()) {
          path += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          path += href[i];
        }
      }
      if (!fs::is_regular_file(dir / path)) dead.push_back(name + " -> " + href);
    }
  }
  return dead;
}

// The bad files lie in src and in src/shapes; in the second, \xC3 opens a two-byte character but
// "(" cannot continue it. src/lib.rs is a good file beside them, so its menu shows whether the
// list was limited to pages that came out.
TEST(Site, MenusAndIndexLinkOnlyPagesThatWereWritten) {
  Site site;
  page_test::write(site.tree + "/src/bad.rs", "fn a() {}\n\xFF\n");
  page_test::write(site.tree + "/src/shapes/bad.rs", "\xC3\x28\n");
  const auto result = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(dead_links(site.out), std::vector<std::string>{});
  EXPECT_EQ(read(site.out + "/src/lib.rs.html").find("bad.rs"), std::string::npos);
  // The menu still lists the pages that were written.
  EXPECT_NE(read(site.out + "/src/lib.rs.html").find("<a href=\"../src/shapes/mod.rs.html\">"), std::string::npos);
}

// The output folder is made by hand with a link src to elsewhere, so a plain write to
// src/lib.rs.html would land outside it. The first run refuses with status 2 and leaves no index;
// with --force the page under src fails, the index is still written and the status is 1.
TEST(Site, NothingIsWrittenThroughALinkInTheOutputFolder) {
  Site site;
  const std::string elsewhere = site.work + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(site.out.c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (site.out + "/src").c_str()), 0);
  // Not a folder of the tool's own: refused, unless the user insists.
  const auto refused = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_FALSE(page_test::exists(site.out + "/index.html"));
  EXPECT_TRUE(page_test::files_below(elsewhere).empty());
  const auto result = run_process(binary, {}, {.args = {"--force", "-o", site.out, site.tree}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find(site.out + "/src/lib.rs.html: cannot write"), std::string::npos) << result.err;
  EXPECT_TRUE(page_test::files_below(elsewhere).empty());
  EXPECT_TRUE(page_test::exists(site.out + "/index.html"));
}

// A folder given as a path appears under its last name, shapes, while a file given as a path lands
// at the top of the site. The src in front of both is dropped.
TEST(Site, SeveralPathsEachGetAFolderNamedAfterThem) {
  Site site;
  const std::vector<std::string> args = {"-o", site.out, site.tree + "/src/shapes", site.tree + "/src/lib.rs"};
  ASSERT_EQ(run_process(binary, {}, {.args = args}).exit_status, 0);
  EXPECT_TRUE(page_test::exists(site.out + "/shapes/mod.rs.html"));
  EXPECT_TRUE(page_test::exists(site.out + "/lib.rs.html"));
}

// Sections of a page: [start, end) of each <section>.
std::vector<std::pair<std::size_t, std::size_t>> sections(const std::string& html) {
  // The end is where "</section>" begins, which relies on sections not being nested. Going on from
  // at + 1 keeps find from returning the same tag again.
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t at = html.find("<section"); at != std::string::npos; at = html.find("<section", at + 1)) {
    found.emplace_back(at, html.find("</section>", at));
  }
  return found;
}

// Gives the index of the section that holds a position. A position outside them all gives
// all.size(), so two such positions count as being in the same place.
std::size_t section_of(const std::vector<std::pair<std::size_t, std::size_t>>& all, std::size_t at) {
  for (std::size_t i = 0; i < all.size(); ++i)
    if (at >= all[i].first && at < all[i].second) return i;
  return all.size();
}

TEST(Page, IdsAreUniqueAndEveryFootnoteLinkLeadsToItsOwnBlocksNote) {
  Site site;
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", site.out, site.tree}}).exit_status, 0);
  const std::string html = read(site.out + "/src/lib.rs.html");
  const auto ids = page_test::attribute_values(html, "id");
  const std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  std::size_t footnote_links = 0;
  for (const std::string& href : page_test::attribute_values(html, "href")) {
    if (!href.starts_with("#")) continue;
    EXPECT_TRUE(unique.contains(href.substr(1))) << href;
  }
  // The fixture has a note numbered 1 in two blocks: each reference and
  // back-link stays in its own section.
  const auto all = sections(html);
  for (const std::string rel : {"rel=\"footnote\"", "rev=\"footnote\""}) {
    for (std::size_t at = html.find(rel); at != std::string::npos; at = html.find(rel, at + 1)) {
      // Goes backwards from the rel or rev attribute to the nearest href, so href has to stand
      // before it in the tag. The 7 skips the characters href="# and leaves the bare id.
      const std::size_t href = html.rfind("href=\"#", at) + 7;
      const std::string target = html.substr(href, html.find('"', href) - href);
      // The leading space keeps the match to an attribute named just id. With the ids unique, as
      // checked above, the first hit is the only one.
      const std::size_t target_at = html.find(" id=\"" + target + "\"");
      ASSERT_NE(target_at, std::string::npos) << target;
      EXPECT_EQ(section_of(all, at), section_of(all, target_at)) << target;
      ++footnote_links;
    }
  }
  // Two notes, each with one reference and one back-link. Without this count, a page with no
  // footnotes would pass the loop unchecked.
  EXPECT_EQ(footnote_links, 4u);
}

TEST(Page, DocsAreLeafpressFragmentsAndCodeIsTheSourceAsWritten) {
  Site site;
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", site.out, site.tree}}).exit_status, 0);
  for (const std::string name : {"src/shapes/mod.rs", "src/lib.rs"}) {
    const std::string source = read(site.tree + "/" + name);
    const std::string html = read(site.out + "/" + name + ".html");
    // Code: every section's code text is the source's.
    std::vector<std::string> code;
    for (std::size_t at = html.find("<pre class=\"code\">"); at != std::string::npos;
         at = html.find("<pre class=\"code\">", at + 1)) {
      code.push_back(page_test::text_of(html.substr(at, html.find("</pre>", at) - at)));
    }
    EXPECT_EQ(code, page_test::code_blocks(source)) << name;
  }
  // Docs without headings, notes or code examples are leafpress's fragments,
  // byte for byte.
  const std::string fragments = run_process(leafpress, read(site.tree + "/src/shapes/mod.rs"), {}).out;
  const std::string html = read(site.out + "/src/shapes/mod.rs.html");
  std::size_t docs = 0;
  for (std::size_t at = fragments.find("<div class=\"docs"); at != std::string::npos;
       at = fragments.find("<div class=\"docs", at + 1)) {
    // The 6 takes in "</div>" and leaves out the newline after it, so the fragment compared ends
    // with its closing tag.
    const std::string fragment = fragments.substr(at, fragments.find("</div>\n", at) + 6 - at);
    EXPECT_NE(html.find(fragment), std::string::npos) << fragment;
    ++docs;
  }
  EXPECT_EQ(docs, 3u);
}

TEST(Page, ItemListLinksEveryItemKind) {
  Site site;
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", site.out, site.tree}}).exit_status, 0);
  const std::string html = read(site.out + "/src/lib.rs.html");
  // Cuts from the list's opening tag to the end of the page. If the tag is missing, substr throws
  // on npos, which fails the test.
  const std::string items = html.substr(html.find("<details id=\"items\""));
  for (const std::string entry :
       {"<a href=\"#mod.shapes\"><span class=\"kind\">mod</span> shapes</a>",
        "<a href=\"#trait.Area\"><span class=\"kind\">trait</span> Area</a>",
        "<a href=\"#struct.Square\"><span class=\"kind\">struct</span> Square</a>",
        "<span class=\"kind\">impl</span> Area for Square</a>",
        "<a href=\"#constant.ESCAPED\"><span class=\"kind\">const</span> ESCAPED</a>",
        "<a href=\"#macro.square\"><span class=\"kind\">macro</span> square</a>",
        "<a href=\"#type.Radians\"><span class=\"kind\">type</span> Radians</a>"}) {
    EXPECT_NE(items.find(entry), std::string::npos) << entry;
  }
}

}  // namespace

namespace {

// A file too large to lay out in bounded memory (above 8 MB, or in too many
// blocks for its size) gets a page of its text, escaped, and the run says so.
TEST(Site, AFileTooLargeToLayOutGetsAPlainPageAndSaysSo) {
  Site site;
  std::string source = "//! Huge.\n";
  // Holds characters of two, three and four bytes as well as "<", "&" and quotes, so a character
  // split between pieces or a sign escaped wrongly would change the text read back.
  const std::string line = "pub const X: &str = \"a < b && \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"; // ok\n";
  while (source.size() <= (8u << 20)) source += line;
  page_test::write(site.tree + "/src/huge.rs", source);
  const std::string huge = site.tree + "/src/huge.rs";
  const std::string note = ": too large to lay out (9 MB): its page shows the file as plain text, without its "
                           "documentation laid out and without colours\n";
  const auto result = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "leafpress-page: " + huge + note);
  const std::string html = read(site.out + "/src/huge.rs.html");
  const std::size_t start = html.find("<pre class=\"code\">") + 18;
  const std::size_t end = html.rfind("</pre>");
  ASSERT_LT(start, end);
  EXPECT_EQ(page_test::text_of(html.substr(start, end - start)), source);
  EXPECT_TRUE(html.ends_with("</html>\n"));
  EXPECT_NE(html.find("<a class=\"site\" href=\"../index.html\">"), std::string::npos);
  EXPECT_NE(read(site.out + "/index.html").find("src/huge.rs.html"), std::string::npos);
  // The same on its own, to standard output.
  const auto single = run_process(binary, {}, {.args = {huge}});
  ASSERT_EQ(single.exit_status, 0);
  EXPECT_EQ(single.err, "leafpress-page: " + huge + note);
  EXPECT_EQ(page_test::text_of(single.out.substr(single.out.find("<pre class=\"code\">") + 18)).find(source), 0u);

  // A bad byte far in: its line is named, and there is no page. Each case
  // puts it on another side of a 1 MB piece's end.
  const std::size_t lines = 1 + (source.size() - 10) / line.size();
  // The positions are the first byte of the second 1 MB piece, the last byte of the first piece,
  // and the byte before the final newline. Before 1 << 20 stand the 10-byte first line and 21845
  // full lines of 48 bytes, so the line named must be 21847.
  for (const std::size_t at : {std::size_t{1} << 20, (std::size_t{1} << 20) - 1, source.size() - 2}) {
    std::string bad = source;
    bad[at] = '\xFF';
    page_test::write(huge, bad);
    const std::size_t bad_line = 1 + static_cast<std::size_t>(std::count(bad.begin(), bad.begin() + at, '\n'));
    ASSERT_LE(bad_line, lines);
    const auto failed = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.err, "leafpress-page: " + huge + ":" + std::to_string(bad_line) + ": not valid UTF-8\n");
    // The first run wrote this page into the same folder, so its absence shows that a later run
    // takes away the page of a file that has gone bad.
    EXPECT_FALSE(page_test::exists(site.out + "/src/huge.rs.html"));
    EXPECT_EQ(run_process(binary, {}, {.args = {huge}}).err, failed.err);
  }

  // 1 MB of tiny blocks: small, but too many blocks to lay out.
  std::string tiny;
  std::size_t pairs = 0;
  // Each pair is 15 bytes and counts as two blocks, one of docs and one of code. 69905 pairs fit
  // in 1 MB, so the message must name 139810 blocks.
  for (; tiny.size() + 15 <= (1u << 20); ++pairs) tiny += "/// d\nfn f(){}\n";
  page_test::write(huge, tiny);
  const auto blocks = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
  EXPECT_EQ(blocks.exit_status, 0);
  EXPECT_EQ(blocks.err, "leafpress-page: " + huge +
                            ": too large to lay out (1 MB in " + std::to_string(2 * pairs) + " blocks): its page shows the file as plain text, "
                            "without its documentation laid out and without colours\n");
  EXPECT_EQ(run_process(binary, {}, {.args = {huge}}).err, blocks.err);
}

}  // namespace

// A page written out a piece at a time has its head out before its last
// docs are read: the box that shows hidden doc-test lines must still stand
// before <main>, its label in the header, and nowhere else.
TEST(Page, HiddenLinesLateInALongPageGetTheBoxInTheHead) {
  Site site;
  std::string source = "//! Long.\n";
  for (int k = 0; source.size() < (400u << 10); ++k) {
    const std::string n = std::to_string(k);
    source += "/// Doc " + n + ".\npub fn f" + n + "(x: u32) -> u32 {\n    x + " + n + "\n}\n";
  }
  const std::string late = "/// ```\n/// # use std::fmt;\n/// let a = 1;\n/// ```\npub fn last() {}\n";
  // The same long file is tried with and without a hidden line in its last docs, so the head has
  // to differ because of something that follows 400 KB of source. In a doc example, a line that
  // starts with "# " is a hidden one.
  for (const bool hidden_late : {true, false}) {
    page_test::write(site.tree + "/src/long.rs", source + (hidden_late ? late : "pub fn last() {}\n"));
    const auto result = run_process(binary, {}, {.args = {"-o", site.out, site.tree}});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto single = run_process(binary, {}, {.args = {site.tree + "/src/long.rs"}});
    ASSERT_EQ(single.exit_status, 0) << single.err;
    for (const std::string& html : {read(site.out + "/src/long.rs.html"), single.out}) {
      ASSERT_GT(html.size(), 2u << 20);  // more than one piece
      const std::size_t box = html.find("<input type=\"checkbox\" id=\"show-hidden\">");
      const std::size_t label = html.find("<label class=\"show-hidden\"");
      if (!hidden_late) {
        EXPECT_EQ(box, std::string::npos);
        EXPECT_EQ(label, std::string::npos);
        continue;
      }
      const std::size_t header_end = html.find("</header>");
      // A missing box gives npos, the largest value, so this comparison fails for an absent box as
      // well as for a misplaced one.
      EXPECT_LT(box, html.find("<header"));
      EXPECT_LT(label, header_end);
      // Once each, and nothing of them in the sections.
      EXPECT_EQ(html.find("show-hidden", header_end), std::string::npos);
      EXPECT_EQ(html.find("<input", header_end), std::string::npos);
      EXPECT_EQ(html.find("<input", box + 1), std::string::npos);
      EXPECT_NE(html.find("<span class=\"hidden-line\">", header_end), std::string::npos);
    }
  }
}
