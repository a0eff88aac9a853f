// cargo-leafpress as a process, with the real cargo, offline, on a copy of
// the fixture workspace whose registry is Debian's folder of crate sources.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "page/crate_table.h"
#include "page/extern_links.h"
#include "page/link_resolver.h"
#include "tests/page/page_test_support.h"
#include "tests/support/run_process.h"

namespace {

using page_test::exists;
using page_test::read;
using test_support::run_process;

// The build has to define these four macros as string literals. An empty CARGO_PROGRAM, or a
// registry folder without cfg-if 1.0.0, makes the tests of the CargoLeafpress fixture skip rather
// than fail. The fixture path is only read from: SetUp copies it into a temporary folder.
const std::string binary = CARGO_LEAFPRESS_BINARY;
const std::string cargo = CARGO_PROGRAM;
const std::string registry = DEBIAN_CARGO_REGISTRY;
const std::string fixture = std::string(PAGE_FIXTURES) + "/workspace";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of standard error that are not the docs' links the site cannot
// resolve: alpha's [`beta::nothing`] always, and the dependencies' items when
// the dependencies are not in the site.
std::string other_messages(const std::string& err) {
  // Drops a line by its text alone, whichever crate it comes from, so a test that needs the
  // warning about beta::nothing has to look for it in the raw standard error. Each kept line gets
  // a line end, even a last line that had none, which is why expected texts end in "\n".
  std::string other;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t nl = err.find('\n', at);
    const std::string line = err.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? err.size() : nl + 1;
    if (!contains(line, ": unresolved link to '")) other += line + "\n";
  }
  return other;
}

// Each test gets its own copy of the workspace in a fresh temporary folder, so it may rewrite
// sources and manifests without touching the checkout or another test. SetUp does not lock
// versions: a test calls lock() itself, unless it is about a workspace without Cargo.lock.
class CargoLeafpress : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp at once, and the test body is then not run. TearDown still is, with
    // `top` empty.
    if (cargo.empty()) GTEST_SKIP() << "cargo is not installed";
    struct stat st;
    if (stat((registry + "/cfg-if-1.0.0/Cargo.toml").c_str(), &st) != 0) {
      GTEST_SKIP() << "librust-cfg-if-dev is not installed (" << registry << "/cfg-if-1.0.0)";
    }
    // The program asks the cargo that runs it, as cargo tells a subcommand.
    setenv("CARGO", cargo.c_str(), 1);
    top = page_test::temporary_dir();
    ws = top + "/ws";
    out = top + "/site";
    page_test::copy_tree(fixture, ws);
    mkdir((ws + "/.cargo").c_str(), 0777);
    // Cargo's source replacement: whatever would come from crates.io is taken from the registry
    // folder, so cfg-if is found without a network. The file lies inside the copied workspace and
    // so applies only to cargo runs in there.
    page_test::write(ws + "/.cargo/config.toml", "[source.crates-io]\nreplace-with = \"debian\"\n"
                                                 "[source.debian]\ndirectory = \"" + registry + "\"\n");
  }
  void TearDown() override {
    // `top` is empty when SetUp skipped before making the folder, and then there is nothing to
    // remove. The workspace and the site both lie below `top`, so one removal clears them.
    if (!top.empty()) page_test::remove_tree(top);
  }
  // Locks the versions as a workspace that has been built would have them.
  void lock() {
    // ASSERT_EQ returns from the function it stands in, so this helper has to return void. A
    // failure here is recorded against the test but ends only lock(), not the body that called it.
    const auto locked = run_process(cargo, {}, {.args = {"generate-lockfile", "--offline"}, .dir = ws});
    ASSERT_EQ(locked.exit_status, 0) << locked.err;
  }
  // SetUp only names `out` and does not create it, so a test can take the folder's existence as a
  // sign that the program wrote something.
  std::string top, ws, out;
};

// One run and what it must leave: `args` go before the "-o" that the loop adds, and the paths in
// `present` and `absent` are relative to the site's folder.
struct PagesCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(CargoLeafpress, MembersDepsAndAllDepsGiveTheirCrates) {
  lock();
  const std::vector<std::string> member_pages = {
      "index.html",
      "search-index.js",
      "leafpress-search.js",
      "alpha-0.2.0/index.html",
      "alpha-0.2.0/items.json",
      "alpha-0.2.0/src/lib.rs.html",
      "alpha-0.2.0/src/parse.rs.html",
      "alpha-0.2.0/src/util/mod.rs.html",
      "alpha-0.2.0/src/util/strings.rs.html",
      "alpha-0.2.0/src/inner/deeper.rs.html",
      "alpha-0.2.0/src/platform/unix_impl.rs.html",
      "beta-0.1.0/index.html",
      "beta-0.1.0/src/lib.rs.html",
      "beta-0.1.0/src/main.rs.html",
  };
  // Gives a longer copy and leaves member_pages as it is, so each case states only what its option
  // adds to the members' pages.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = member_pages;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Each option widens the one before: no option gives alpha and beta, --deps adds cfg-if,
  // --all-deps adds testkit as well. The absent pages pin the border from the other side; for
  // example, --deps must not bring in testkit.
  const PagesCase cases[] = {
      {"members", {}, member_pages, {"cfg-if-1.0.0/index.html", "testkit-0.3.0/index.html"}},
      {"--deps", {"--deps"}, with({"cfg-if-1.0.0/index.html", "cfg-if-1.0.0/src/lib.rs.html"}),
       {"testkit-0.3.0/index.html"}},
      {"--all-deps", {"--all-deps"},
       with({"cfg-if-1.0.0/src/lib.rs.html", "testkit-0.3.0/index.html", "testkit-0.3.0/src/lib.rs.html"}),
       {}},
  };
  for (const PagesCase& c : cases) {
    // Without this, the members' pages left by the first case would satisfy the checks for present
    // pages in the next two, even if those runs wrote nothing.
    page_test::remove_tree(out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out});
    const auto result = run_process(binary, {}, {.args = args, .dir = ws});
    EXPECT_EQ(result.exit_status, 0) << c.name << ": " << result.err;
    EXPECT_EQ(other_messages(result.err), "") << c.name;
    // Checked on the raw text because other_messages filters this very line out. The 13 is the
    // line of the link in the fixture's alpha/src/lib.rs, so adding or removing lines above it
    // there means changing the number here.
    EXPECT_TRUE(contains(result.err, "/alpha/src/lib.rs:13: unresolved link to 'beta::nothing'\n")) << result.err;
    for (const std::string& page : c.present) EXPECT_TRUE(exists(out + "/" + page)) << c.name << ": " << page;
    for (const std::string& page : c.absent) EXPECT_FALSE(exists(out + "/" + page)) << c.name << ": " << page;
    // Nothing from the tests, examples or the comments' and strings' "mod"s.
    for (const std::string& page : page_test::files_below(out)) {
      EXPECT_FALSE(contains(page, "in_string") || contains(page, "comment") || contains(page, "/tests/"))
          << c.name << ": " << page;
    }
  }
}

TEST_F(CargoLeafpress, TopPageAndCrateIndexShowCratesVersionsAndTheModuleTree) {
  lock();
  const auto result = run_process(binary, {}, {.args = {"--deps", "-o", out}, .dir = ws});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string top_page = read(out + "/index.html");
  for (const std::string& part :
       {std::string("<a href=\"alpha-0.2.0/index.html\">alpha</a></td><td class=\"crate-version\">0.2.0</td>"
                    "<td class=\"summary\">The first member, with a &lt;tree&gt; of modules.</td>"
                    "<td class=\"license\">MIT OR Apache-2.0</td>"),
        // No description: the crate docs' first sentence.
        std::string("<td class=\"summary\">Beta shares a number with alpha.</td><td class=\"license\">MIT</td>"),
        std::string("<h2 id=\"dependencies\">Dependencies (1)</h2>"),
        std::string("<a href=\"cfg-if-1.0.0/index.html\">cfg-if</a></td><td class=\"crate-version\">1.0.0</td>")}) {
    EXPECT_TRUE(contains(top_page, part)) << part;
  }
  const std::string alpha = read(out + "/alpha-0.2.0/index.html");
  // The tree follows the declarations: util/strings.rs under util, deeper under the inline inner.
  const std::string tree = page_test::text_of(alpha.substr(alpha.find("<ul class=\"module-tree\">"),
                                                          alpha.find("<h2 id=\"dependencies\">") -
                                                              alpha.find("<ul class=\"module-tree\">")));
  // The searched text is cut from the start of the module tree to the dependencies heading, so the
  // same words elsewhere on the page do not count. "mod inner" stands without a path because it is
  // declared inline, while its child deeper has a file of its own.
  for (const std::string part : {"crate alpha src/lib.rs", "mod parse src/parse.rs", "mod util src/util/mod.rs",
                                  "mod strings src/util/strings.rs", "mod inner", "mod deeper src/inner/deeper.rs",
                                  "mod platform src/platform/unix_impl.rs"}) {
    EXPECT_TRUE(contains(tree, part)) << part << " in " << tree;
  }
  // These two compare positions only: a parent has to come before its child. That the child is
  // really nested is shown by the check below, where a list opens directly before the entry for
  // strings.
  EXPECT_LT(tree.find("mod util"), tree.find("mod strings"));
  EXPECT_LT(tree.find("mod inner"), tree.find("mod deeper"));
  EXPECT_TRUE(contains(alpha, "<ul>\n<li><span class=\"kind\">mod</span> <a href=\"src/util/strings.rs.html\">"));
  EXPECT_TRUE(contains(alpha, "<a href=\"src/lib.rs.html#mod.inner\">inner</a>"));
  // The renamed dependency, and the README rendered.
  EXPECT_TRUE(contains(alpha, "<a href=\"../cfg-if-1.0.0/index.html\">cfg-if 1.0.0</a> <span class=\"summary\">as "
                              "<code>conditional</code></span>"));
  EXPECT_TRUE(contains(alpha, "<p>The <em>alpha</em> crate reads things."));
  EXPECT_TRUE(contains(read(out + "/cfg-if-1.0.0/index.html"), "<h2 id=\"readme\">README</h2>"));
  // Every page names its crate and version, and links to its crate's index.
  for (const auto& [page, header] :
       std::vector<std::pair<std::string, std::string>>{
           {"alpha-0.2.0/src/util/strings.rs.html", "<a class=\"site\" href=\"../../../alpha-0.2.0/index.html\">alpha 0.2.0</a>"},
           {"cfg-if-1.0.0/src/lib.rs.html", "<a class=\"site\" href=\"../../cfg-if-1.0.0/index.html\">cfg-if 1.0.0</a>"},
           {"beta-0.1.0/index.html", "<a class=\"site\" href=\"../index.html\">beta 0.1.0</a>"}}) {
    // The number of "../" in each expected header follows the page's depth:
    // alpha-0.2.0/src/util/strings.rs.html lies three folders down and needs three to reach its
    // crate's index. A crate's index itself leads one step up, to the top page.
    const std::string html = read(out + "/" + page);
    EXPECT_TRUE(contains(html, header)) << page;
    EXPECT_TRUE(contains(html, "<input id=\"search\"")) << page;
  }
  // The docs' links into the other crates: a function, a re-export, a
  // renamed crate's macro, a crate; the standard library's as before.
  const std::string lib = read(out + "/alpha-0.2.0/src/lib.rs.html");
  // Targets are where an item is defined, not where it was named: beta::Shared leads to Number,
  // with the inline module `number` in front of the anchor. The last entry is the opposite case, a
  // link that cannot be resolved and stays as bracketed text.
  for (const std::string link :
       {"<a href=\"../../beta-0.1.0/src/lib.rs.html#fn.shared\"><code>beta::shared</code></a>",
        "<a href=\"../../beta-0.1.0/src/lib.rs.html#number.struct.Number\"><code>beta::Shared</code></a>",
        "<a href=\"../../cfg-if-1.0.0/src/lib.rs.html#macro.cfg_if\"><code>conditional::cfg_if</code></a>",
        "<a href=\"../../beta-0.1.0/index.html\"><code>beta</code></a>",
        "<a href=\"https://doc.rust-lang.org/std/vec/struct.Vec.html\">",
        "[<code>beta::nothing</code>]"}) {
    EXPECT_TRUE(contains(lib, link)) << link;
  }
  // Names in the code that lead into another crate: a path through a
  // dependency, a renamed one's macro, a name in a `use`.
  EXPECT_TRUE(contains(lib, "<a href=\"../../beta-0.1.0/src/lib.rs.html#fn.shared\" class=\"f\">shared</a>"));
  EXPECT_TRUE(contains(lib, "conditional::<a href=\"../../cfg-if-1.0.0/src/lib.rs.html#macro.cfg_if\" class=\"m\">cfg_if!</a>"));
  // Names a `use` brings in from another crate, as written and renamed.
  const std::string parse = read(out + "/alpha-0.2.0/src/parse.rs.html");
  EXPECT_TRUE(contains(parse, "<a href=\"../../beta-0.1.0/src/lib.rs.html#number.struct.Number\"><code>Shared</code></a>"));
  // A glob of beta's: its names, the module's own, and std's that beta has not.
  const std::string deeper = read(out + "/alpha-0.2.0/src/inner/deeper.rs.html");
  // This page lies one folder deeper than lib.rs, hence three "../" to reach beta. Marker is the
  // module's own, so its link is a bare anchor on the same page.
  for (const std::string link : {"<a href=\"../../../beta-0.1.0/src/lib.rs.html#fn.shared\"><code>shared</code></a>",
                                 "<a href=\"#struct.Marker\"><code>Marker</code></a>",
                                 "<a href=\"https://doc.rust-lang.org/std/vec/struct.Vec.html\"><code>Vec</code></a>"}) {
    EXPECT_TRUE(contains(deeper, link)) << link;
  }
  // Through alpha's own `pub use` of beta's item.
  EXPECT_TRUE(contains(parse, "<a href=\"../../beta-0.1.0/src/lib.rs.html#number.struct.Number\"><code>crate::Again</code></a>"));
  EXPECT_TRUE(contains(parse, "<a href=\"../../beta-0.1.0/src/lib.rs.html#fn.shared\"><code>Twice</code></a>"));
  EXPECT_TRUE(contains(parse, "beta::<a href=\"../../beta-0.1.0/src/lib.rs.html#fn.shared\">shared</a> <span"));
  // The item table names the dependency as the code does.
  const std::string items = read(out + "/alpha-0.2.0/items.json");
  // The pair ties the name that alpha's code uses to the folder of the crate behind it. The folder
  // carries the package's name and version, so the renaming shows only in "name".
  EXPECT_TRUE(contains(items, "{\"name\": \"conditional\", \"folder\": \"cfg-if-1.0.0\"}")) << items;
  EXPECT_TRUE(contains(items, "{\"name\": \"shout\", \"kind\": \"fn\", \"module\": \"util::strings\", \"href\": "
                              "\"alpha-0.2.0/src/util/strings.rs.html#fn.shout\", \"summary\": \"Shouts.\"}"))
      << items;
  // The summary keeps its plain "<tree>" in the JSON, where the top page has to show the same
  // words as "&lt;tree&gt;".
  EXPECT_TRUE(contains(items, "{\"name\": \"alpha\", \"kind\": \"crate\", \"module\": \"\", \"href\": "
                              "\"alpha-0.2.0/index.html\", \"summary\": \"The first member, with a <tree> of modules.\"}"))
      << items;
  // The search index holds every crate's items, a script of the site.
  const std::string search = read(out + "/search-index.js");
  EXPECT_TRUE(search.starts_with("// The search index of the site")) << search.substr(0, 200);
  for (const std::string name : {"\\nshout\\n", "\\ncfg_if\\n", "\\nshared\\n", "\\nMarker\\n"}) {
    EXPECT_TRUE(contains(search, name)) << name;
  }
  EXPECT_FALSE(contains(search, "<")) << "no \"<\" in a script that could stand in a page";
}

// Each crate's table of links, read back alone, gives the links that the
// run put into alpha's pages.
TEST_F(CargoLeafpress, EachCratesTableOfLinksGivesTheLinksOfTheRun) {
  lock();
  const auto result = run_process(binary, {}, {.args = {"--deps", "-o", out}, .dir = ws});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // `code_name` is what alpha's code calls the crate. It differs from `package` only for cfg-if,
  // which alpha renames to conditional, and it is the name under which the links below are looked
  // up.
  struct Table {
    std::string folder, package, version, code_name;
    page::CrateTable table;
  };
  std::vector<Table> tables = {{"alpha-0.2.0", "alpha", "0.2.0", "alpha", {}},
                               {"beta-0.1.0", "beta", "0.1.0", "beta", {}},
                               {"cfg-if-1.0.0", "cfg-if", "1.0.0", "conditional", {}}};
  for (Table& t : tables) {
    t.table = page::read_crate_table(read(out + "/" + t.folder + "/" + std::string(page::crate_table_name)));
    ASSERT_EQ(t.table.error, "") << t.folder;
    EXPECT_EQ(t.table.header.package, t.package);
    EXPECT_EQ(t.table.header.version, t.version);
    for (const page::CrateFile& f : t.table.index.files) {
      EXPECT_TRUE(f.page.starts_with(t.folder + "/src/")) << f.page;
      EXPECT_TRUE(exists(out + "/" + f.page)) << f.page;
    }
  }
  EXPECT_EQ(tables[1].table.index.files.size(), 1u) << "beta's library, not its binary";
  std::vector<page::CrateLinks> links;
  // The externs keep pointers to elements of this vector. Without room reserved up front, a later
  // push_back could move the elements and leave the earlier pointers dangling.
  links.reserve(tables.size());
  std::vector<page::ExternCrate> externs;
  // Starts at 1 because entry 0 is alpha, the crate whose pages hold the links; only beta and
  // cfg-if are looked up as foreign crates.
  for (std::size_t t = 1; t < tables.size(); ++t) {
    links.push_back(page::make_crate_links(tables[t].table.index));
    // The root is the file whose module path is empty, meaning the crate itself. If no file has an
    // empty path, the index stays at the first file.
    std::size_t root = 0;
    for (std::size_t f = 0; f < tables[t].table.index.files.size(); ++f)
      if (tables[t].table.index.files[f].module.empty()) root = f;
    externs.push_back({tables[t].code_name, &links.back(), root, tables[t].folder + "/index.html", nullptr});
  }
  const std::string lib = read(out + "/alpha-0.2.0/src/lib.rs.html");
  for (const std::string dest : {"beta::shared", "beta::Shared", "conditional::cfg_if", "beta"}) {
    // The page given here has to be the one read into `lib`, because the answer's href is relative
    // to it and is then searched for in that page word for word.
    const auto answer = page::resolve_extern_link(dest, page::DocsPlace{}, "alpha-0.2.0/src/lib.rs.html", externs);
    ASSERT_TRUE(answer && answer->outcome == page::LinkOutcome::Resolved) << dest;
    EXPECT_TRUE(contains(lib, "<a href=\"" + answer->href + "\"><code>" + dest + "</code></a>"))
        << dest << " -> " << answer->href;
  }
  // There must be an answer, and it must say Unresolved. An empty answer would fail here too, so
  // the two outcomes are kept apart.
  const auto nothing = page::resolve_extern_link("beta::nothing", page::DocsPlace{}, "alpha-0.2.0/src/lib.rs.html", externs);
  EXPECT_TRUE(nothing && nothing->outcome == page::LinkOutcome::Unresolved);
}

// The dependencies built first, then the member alone against their kept
// tables: the member's pages, the top page and the search index are those
// of one run over all; the kept crates' pages stay.
TEST_F(CargoLeafpress, OnlyBuildsTheNamedCratesAndLinksIntoTheKeptOnes) {
  lock();
  const std::string full = top + "/full";
  // `args` is taken by value, so "-o" and the folder can be appended without changing anything for
  // the caller. The folder is a parameter because the test compares two sites made from the same
  // workspace.
  auto run = [&](std::vector<std::string> args, const std::string& dir) {
    args.insert(args.end(), {"-o", dir});
    return run_process(binary, {}, {.args = args, .dir = ws});
  };
  const auto whole = run({"--deps"}, full);
  ASSERT_EQ(whole.exit_status, 0) << whole.err;
  // --only may be given more than once. Alpha belongs to the site but is neither named nor built
  // yet, so the run still succeeds and leaves it out with a note.
  const auto deps = run({"--deps", "--only", "beta", "--only", "cfg-if"}, out);
  ASSERT_EQ(deps.exit_status, 0) << deps.err;
  EXPECT_EQ(other_messages(deps.err), "cargo-leafpress: note: alpha 0.2.0 is left out: " + out +
                                          "/alpha-0.2.0/links.json: missing, or not written by cargo-leafpress\n");
  EXPECT_FALSE(exists(out + "/alpha-0.2.0/index.html"));
  const std::string beta_page = read(out + "/beta-0.1.0/src/lib.rs.html");
  const auto member = run({"--deps", "--only", "alpha"}, out);
  ASSERT_EQ(member.exit_status, 0) << member.err;
  EXPECT_EQ(other_messages(member.err), "");
  EXPECT_TRUE(contains(member.err, "/alpha/src/lib.rs:13: unresolved link to 'beta::nothing'\n")) << member.err;
  // Compares the lists of files first, so that a file which only one of the sites has is noticed;
  // the loop below walks the full site's files and would miss an extra one in `out`.
  EXPECT_EQ(page_test::files_below(out), page_test::files_below(full));
  EXPECT_EQ(read(out + "/beta-0.1.0/src/lib.rs.html"), beta_page) << "the kept crate's pages are not written again";
  std::size_t compared = 0;
  for (const std::string& file : page_test::files_below(full)) {
    // Only the kept crates' source pages are left out of the comparison. Their index pages and
    // tables do take part, and have to equal those of the full run although the crates were built
    // in an earlier one.
    if (file.starts_with("beta-0.1.0/src/") || file.starts_with("cfg-if-1.0.0/src/")) continue;
    EXPECT_EQ(read(out + "/" + file), read(full + "/" + file)) << file;
    ++compared;
  }
  // Guards against a loop that passes because it compared next to nothing, for instance if the
  // full site came out almost empty.
  EXPECT_GE(compared, 10u);
  EXPECT_TRUE(contains(read(out + "/alpha-0.2.0/src/lib.rs.html"),
                       "<a href=\"../../beta-0.1.0/src/lib.rs.html#number.struct.Number\"><code>beta::Shared</code></a>"));
  // The marker keeps listing the kept crates' files: a later full run
  // replaces them without --force.
  const auto again = run({"--deps"}, out);
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(read(out + "/beta-0.1.0/src/lib.rs.html"), read(full + "/beta-0.1.0/src/lib.rs.html"));
}

// A table that cannot stand in for a crate the built one links into is
// refused, with the reason, and nothing is written.
TEST_F(CargoLeafpress, OnlyRefusesATableThatIsMissingCorruptOrOfAnotherVersion) {
  lock();
  const std::string links = out + "/beta-0.1.0/links.json", items = out + "/beta-0.1.0/items.json";
  struct Case {
    std::string name;
    std::string file;  // made so
    std::string text;  // "": removed
    std::string reason;
  };
  // Each case spoils one thing. The table with format 2 still has the right package and version,
  // and the one with version 0.0.9 has the right format, so the reason in the message can only
  // come from the property under test. An empty text stands for a removed file.
  const std::vector<Case> cases = {
      {"missing", links, "", links + ": No such file or directory"},
      {"corrupt", links, "{\"format\":1,", links + ": not a table of links (not a JSON object)"},
      {"another format",
       links, "{\"files\":[],\"format\":2,\"name\":\"beta\",\"package\":\"beta\",\"tool\":\"cargo-leafpress\",\"version\":\"0.1.0\"}",
       links + ": a table of another format (2, this program reads 1)"},
      {"another version",
       links, "{\"files\":[],\"format\":1,\"name\":\"beta\",\"package\":\"beta\",\"tool\":\"cargo-leafpress\",\"version\":\"0.0.9\"}",
       links + ": the table of beta 0.0.9"},
      {"items corrupt", items, "[", items + ": not a table of items (not a JSON object)"},
  };
  // Kept so that the end of each round can put the source back. The full build that opens the next
  // round then starts from the original text again.
  const std::string strings = read(ws + "/alpha/src/util/strings.rs");
  for (const Case& c : cases) {
    page_test::remove_tree(out);
    const auto deps = run_process(binary, {}, {.args = {"--deps", "-o", out}, .dir = ws});
    ASSERT_EQ(deps.exit_status, 0) << deps.err;
    if (c.text.empty()) {
      std::remove(c.file.c_str());
    } else {
      page_test::write(c.file, c.text);
    }
    const std::string before = read(out + "/alpha-0.2.0/src/lib.rs.html");
    // The source has to change between the two runs. Otherwise a page written again by the refused
    // run would have the same content as the kept one, and the check for "louder" could not tell
    // them apart.
    page_test::write(ws + "/alpha/src/util/strings.rs", "/// Shouts, louder.\npub fn shout() {}\n");
    const auto member = run_process(binary, {}, {.args = {"--deps", "--only", "alpha", "-o", out}, .dir = ws});
    EXPECT_EQ(member.exit_status, 1) << c.name;
    // The whole of standard error is compared, without other_messages, so even the usual warning
    // about beta::nothing must not appear when the run is refused.
    EXPECT_EQ(member.err, "cargo-leafpress: beta 0.1.0: " + c.reason +
                              "; build it first, or name it in --only\ncargo-leafpress: nothing written\n")
        << c.name;
    EXPECT_FALSE(contains(read(out + "/alpha-0.2.0/src/util/strings.rs.html"), "louder")) << c.name;
    EXPECT_EQ(read(out + "/alpha-0.2.0/src/lib.rs.html"), before) << c.name;
    page_test::write(ws + "/alpha/src/util/strings.rs", strings);
  }
  // The site still holds the damaged items table of the last case, yet the only complaint expected
  // is about the unknown name. It counts as wrong use and gives status 2, where an unusable table
  // gives 1.
  const auto unknown = run_process(binary, {}, {.args = {"--only", "gamma", "-o", out}, .dir = ws});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_EQ(unknown.err, "cargo-leafpress: --only gamma: no such package in the site; nothing written\n");
}

TEST_F(CargoLeafpress, DefaultOutputIsTargetLeafpressFromAnywhereInTheWorkspace) {
  lock();
  // Started deep inside alpha and without "-o": beta's page shows that the whole workspace is
  // covered and not just the member around the current folder, and the last check that the output
  // does not land below that folder.
  const auto result = run_process(binary, {}, {.dir = ws + "/alpha/src/util"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(exists(ws + "/target/leafpress/index.html"));
  EXPECT_TRUE(exists(ws + "/target/leafpress/beta-0.1.0/src/main.rs.html"));
  EXPECT_FALSE(exists(ws + "/alpha/src/util/target"));
}

TEST_F(CargoLeafpress, RunsAsACargoSubcommand) {
  lock();
  const std::string bin_dir = binary.substr(0, binary.rfind('/'));
  const std::string cargo_dir = cargo.substr(0, cargo.rfind('/'));
  // With `sh -c`, the first word after the script becomes $0, so "sh" only fills that place and
  // the folders arrive as $1, $2 and $3. Passing them as arguments keeps their characters out of
  // the shell's parsing. Cargo finds a subcommand by looking for cargo-leafpress on PATH, hence
  // the binary's folder in front.
  const std::vector<std::string> args = {"-c", "PATH=\"$1:$2:$PATH\" cargo leafpress --deps -o \"$3\"", "sh",
                                         bin_dir, cargo_dir, out};
  const auto result = run_process("/bin/sh", {}, {.args = args, .dir = ws});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(exists(out + "/cfg-if-1.0.0/src/lib.rs.html"));
  const auto help = run_process(
      "/bin/sh", {}, {.args = {"-c", "PATH=\"$1:$2:$PATH\" cargo leafpress --help", "sh", bin_dir, cargo_dir}});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: cargo leafpress")) << help.out;
}

TEST_F(CargoLeafpress, WorkspaceWithoutALockFileIsResolvedOffline) {
  // Holds the premise: if the fixture ever came with a lock file, the test would pass without
  // showing anything about resolving. After the run the file has to exist and name cfg-if.
  ASSERT_FALSE(exists(ws + "/Cargo.lock"));
  const auto result = run_process(binary, {}, {.args = {"--deps", "-o", out}, .dir = ws});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(other_messages(result.err), "");
  EXPECT_TRUE(exists(out + "/cfg-if-1.0.0/src/lib.rs.html"));
  EXPECT_TRUE(contains(read(ws + "/Cargo.lock"), "name = \"cfg-if\""));
}

// `manifest` is the whole text for beta's Cargo.toml and is written in every case, so a case that
// leaves beta alone passes the original. An empty `still_written` means more than no pages to look
// for: the site's folder must not exist at all.
struct FailureCase {
  std::string name;
  std::string manifest;  // a member's manifest replaced
  std::string append;    // text that alpha/src/lib.rs gets at its end
  int status;
  std::string message;
  std::vector<std::string> still_written;
};

TEST_F(CargoLeafpress, MissingSourcesAreReported) {
  const std::string beta_manifest = read(ws + "/beta/Cargo.toml");
  // Three degrees of failure: when cargo cannot describe the workspace nothing is written; a
  // target without its root file gives status 1 but the other pages still appear; a module without
  // a file is only a warning with status 0. The 42 counts the lines of the fixture's lib.rs plus
  // the appended ones, so it moves when that file grows.
  const FailureCase cases[] = {
      {"a path dependency that is not there",
       beta_manifest + "\n[dependencies]\nghost = { path = \"../ghost\" }\n", "", 1, "ghost", {}},
      {"a target's root file that is not there",
       beta_manifest + "\n[[bin]]\nname = \"gone\"\npath = \"src/bin/gone.rs\"\n", "", 1,
       "cargo-leafpress: beta 0.1.0: " + ws + "/beta/src/bin/gone.rs: No such file or directory\n",
       {"beta-0.1.0/src/lib.rs.html", "alpha-0.2.0/src/lib.rs.html", "index.html"}},
      {"a module whose file is not shipped", beta_manifest, "\n#[cfg(test)]\nmod tests;\n", 0,
       "cargo-leafpress: warning: alpha 0.2.0: " + ws + "/alpha/src/lib.rs:42: no file for module tests "
       "(tests.rs or tests/mod.rs)\n",
       {"alpha-0.2.0/src/lib.rs.html", "alpha-0.2.0/index.html"}},
  };
  // Read once before the loop, so each round appends to the original text. Both files are
  // rewritten every time, and no case inherits the damage of the one before.
  const std::string lib_rs = read(ws + "/alpha/src/lib.rs");
  for (const FailureCase& c : cases) {
    page_test::remove_tree(out);
    page_test::write(ws + "/beta/Cargo.toml", c.manifest);
    page_test::write(ws + "/alpha/src/lib.rs", lib_rs + c.append);
    const auto result = run_process(binary, {}, {.args = {"-o", out}, .dir = ws});
    EXPECT_EQ(result.exit_status, c.status) << c.name << ": " << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << c.name << ": " << result.err;
    for (const std::string& page : c.still_written) EXPECT_TRUE(exists(out + "/" + page)) << c.name << ": " << page;
    if (c.still_written.empty()) {
      EXPECT_FALSE(exists(out)) << c.name;
      EXPECT_TRUE(contains(result.err, "cargo-leafpress: cargo could not describe the workspace; nothing written\n"));
    }
  }
}

TEST_F(CargoLeafpress, OutsideACrateCargoSaysSoAndNothingIsWritten) {
  // Lies beside the workspace and not in it: cargo looks for a Cargo.toml in the parent folders
  // too, and would find the workspace's from anywhere below `ws`.
  const std::string empty = top + "/empty";
  mkdir(empty.c_str(), 0777);
  const auto result = run_process(binary, {}, {.args = {"--deps"}, .dir = empty});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(contains(result.err, "Cargo.toml")) << result.err;
  EXPECT_TRUE(result.err.ends_with("cargo-leafpress: cargo could not describe the workspace; nothing written\n"))
      << result.err;
  // No "-o" was given, so this also shows that the failed run left no default target folder
  // behind.
  EXPECT_TRUE(page_test::files_below(empty).empty());
}

// Uses no fixture, so these cases run even where cargo or the registry is not installed.
TEST(CargoLeafpressCommand, WrongUseGivesUsageAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"}, {"somewhere"}, {"-o"}, {"-j", "0"}, {"--manifest-path"}, {"leafpress", "-o", ""}};
  for (const auto& args : cases) {
    const auto result = run_process(binary, {}, {.args = args});
    EXPECT_EQ(result.exit_status, 2) << args[0];
    EXPECT_TRUE(contains(result.err, "usage: cargo leafpress")) << args[0] << ": " << result.err;
    // Usage shown for an error goes to standard error and leaves standard output empty; usage
    // asked for with --help goes to standard output with status 0.
    EXPECT_EQ(result.out, "");
  }
  // Cargo runs a subcommand with its own name first.
  const auto help = run_process(binary, {}, {.args = {"leafpress", "--help"}});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: cargo leafpress")) << help.out;
}

}  // namespace
