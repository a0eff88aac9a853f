// leafpress-page's command line, one page to standard output, and the exit
// statuses, with the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/page/page_test_support.h"
#include "tests/support/run_process.h"

namespace {

using test_support::run_process;

// Runs the built program as a child process and checks what a user would see: exit status,
// standard output, standard error and, for a site, the files written. The statuses tell outcomes
// apart: 2 for a wrong command line, 1 for input that cannot be read or decoded, 0 for success,
// even when links were left unresolved. Tests that need their own input write it to temporary
// folders and remove them at the end; the others read the fixture crate or standard input.
const std::string binary = PAGE_BINARY;
const std::string crate = std::string(PAGE_FIXTURES) + "/crate";
const std::string lib_rs = crate + "/src/lib.rs";

struct UsageCase {
  std::string name;
  std::vector<std::string> args;
};

TEST(Command, WrongUseGivesUsageAndStatus2) {
  // In the two jobs rows the folder and the source are both given, so the jobs value is all that
  // is left to refuse.
  const UsageCase cases[] = {
      {"two files without -o", {lib_rs, lib_rs}},
      {"unknown option", {"-x", lib_rs}},
      {"-o without its folder", {"-o"}},
      {"-o without a path", {"-o", "/nonexistent-out"}},
      {"a folder without -o", {crate}},
      {"no jobs", {"-j", "0", "-o", "/nonexistent-out", crate}},
      {"jobs not a number", {"-j", "many", "-o", "/nonexistent-out", crate}},
  };
  for (const UsageCase& c : cases) {
    const auto result = run_process(binary, {}, {.args = c.args});
    EXPECT_EQ(result.exit_status, 2) << c.name;
    EXPECT_NE(result.err.find("usage: leafpress-page"), std::string::npos) << c.name << ": " << result.err;
    // Usage after a mistake goes to standard error alone, so output piped onward never holds it in
    // place of a page. With --help it is the other way round.
    EXPECT_EQ(result.out, "") << c.name;
  }
}

TEST(Command, HelpPrintsUsageEachOptionOnALineAndWhereTheManualIs) {
  const auto result = run_process(binary, {}, {.args = {"--help"}});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.out.starts_with("usage: leafpress-page")) << result.out;
  // The four blanks before --force fill the place of a short option such as "-o, ", which keeps
  // the long names in one column. The search adds a newline and two blanks in front, so each
  // option must begin its own line.
  for (const std::string option : {"-o, --output DIR", "-t, --title TITLE", "-j, --jobs JOBS", "    --force",
                                   "-h, --help"}) {
    EXPECT_NE(result.out.find("\n  " + option + " "), std::string::npos) << option << "\n" << result.out;
  }
  EXPECT_NE(result.out.find("\nThe manual: man leafpress-page"), std::string::npos) << result.out;
  // Installed, it names its manual page's file.
  const std::string prefix = page_test::temporary_dir();
  // The prefix is made up at run time, so the copied program can't have its path built in and has
  // to find the manual from where it is itself run. An empty file is enough, as only its path is
  // printed.
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directories(prefix + "/share/man/man1");
  std::filesystem::copy_file(binary, prefix + "/bin/leafpress-page");
  page_test::write(prefix + "/share/man/man1/leafpress-page.1.gz", "");
  const auto installed = run_process(prefix + "/bin/leafpress-page", {}, {.args = {"--help"}});
  EXPECT_NE(installed.out.find("The manual: man leafpress-page (" + prefix + "/share/man/man1/leafpress-page.1.gz)\n"),
            std::string::npos)
      << installed.out;
  page_test::remove_tree(prefix);
}

TEST(SinglePage, FileToStandardOutputIsAWholePageThatNeedsNoOtherFile) {
  const auto result = run_process(binary, {}, {.args = {lib_rs}});
  // Stops the test here on failure, since without a page each check below would fail too and bury
  // the error text.
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string& html = result.out;
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(html.ends_with("</html>\n"));
  EXPECT_NE(html.find("<title>lib.rs - fixture-shapes</title>"), std::string::npos);
  // The stylesheet inline, admitted by its hash; no script; nothing loaded.
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'sha256-"), std::string::npos);
  // Markup characters in the shown source are escaped, so these searches can match only tags and
  // attributes of the page itself.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find(" src=\""), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  // The source's "&lt;" is escaped in full, so that it shows as written.
  EXPECT_NE(html.find("<span class=\"s\">b&quot;&amp;lt;&quot;</span>; <span class=\"c\">// a &lt; b &amp;&amp; c &gt; "
                      "d</span>"),
            std::string::npos);
}

TEST(SinglePage, TitleOptionAndStandardInput) {
  // With no path among the arguments the source is read from standard input, and "standard input"
  // takes the file name's place in the title.
  const auto result = run_process(binary, "/// Doc.\nfn main() {}\n", {.args = {"-t", "My <Crate>"}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("<title>standard input - My &lt;Crate&gt;</title>"), std::string::npos);
  EXPECT_NE(result.out.find("<div class=\"docs\"><p>Doc.</p>\n</div>"), std::string::npos);
  // Coloured on the server, the line numbered by its place in the input.
  EXPECT_NE(result.out.find("<div class=\"lines\"><a id=\"L2\" href=\"#L2\" data-n=\"2\"></a></div><pre class=\"code\"><code><span "
                            "class=\"k\">fn</span> <span class=\"f\">main</span>() {}</code></pre>"),
            std::string::npos);
}

TEST(SinglePage, InvalidUtf8IsReportedWithItsLineAndNoPage) {
  const std::string dir = page_test::temporary_dir();
  page_test::write(dir + "/bad.rs", "fn a() {}\n/// fine\n/// \xC3\x28 broken\nfn b() {}\n");
  const auto result = run_process(binary, {}, {.args = {dir + "/bad.rs"}});
  EXPECT_EQ(result.exit_status, 1);
  // Two good lines come before the bad one, yet not even the start of a page may be sent.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "leafpress-page: " + dir + "/bad.rs:3: not valid UTF-8\n");
  const auto missing = run_process(binary, {}, {.args = {dir + "/missing.rs"}});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "leafpress-page: " + dir + "/missing.rs: No such file or directory\n");
  page_test::remove_tree(dir);
}

// Links across the files of a crate, on the pages, and a link that leads
// nowhere reported with its place while the site is still made.
TEST(Site, DocLinksLeadToTheItemsSectionAndUnresolvedOnesAreReported) {
  const std::string tree = page_test::temporary_dir();
  const std::string out = page_test::temporary_dir();
  std::filesystem::create_directories(tree + "/src");
  page_test::write(tree + "/Cargo.toml", "[package]\nname = \"links\"\n");
  page_test::write(tree + "/src/lib.rs",
                   "//! See [`shapes::Circle`] and [Nope].\n"
                   "pub mod shapes;\n"
                   "/// Made by [`Self::new`], unlike [gone](crate::Gone).\n"
                   "pub struct Point;\n"
                   "impl Point {\n"
                   "    pub fn new() -> Self { Point }\n"
                   "}\n");
  page_test::write(tree + "/src/shapes.rs", "/// Around a [`super::Point`].\npub struct Circle;\n");
  const auto result = run_process(binary, {}, {.args = {"-o", out, tree}});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("src/lib.rs:1: unresolved link to 'Nope'\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("src/lib.rs:3: unresolved link to 'crate::Gone'\n"), std::string::npos) << result.err;
  const std::string lib = page_test::read(out + "/src/lib.rs.html");
  const std::string shapes = page_test::read(out + "/src/shapes.rs.html");
  EXPECT_NE(lib.find("<a href=\"../src/shapes.rs.html#struct.Circle\"><code>shapes::Circle</code></a>"), std::string::npos);
  EXPECT_NE(lib.find("<a href=\"#Point.method.new\"><code>Self::new</code></a>"), std::string::npos);
  // The two dead links fall back differently. A bare [Nope] keeps its brackets as written, while
  // [gone](crate::Gone) leaves just its text, without the target.
  EXPECT_NE(lib.find("[Nope]"), std::string::npos);
  EXPECT_NE(lib.find("unlike gone.</p>"), std::string::npos);
  EXPECT_NE(shapes.find("<a href=\"../src/lib.rs.html#struct.Point\"><code>super::Point</code></a>"), std::string::npos);
  page_test::remove_tree(tree);
  page_test::remove_tree(out);
}

}  // namespace
