// What leafpress-page -o does to the files already in DIR, what it says of
// every path it leaves out, and the names it writes: each case on a fresh
// tree, with the real binary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/unicode.h"
#include "page/shown_text.h"
#include "tests/page/page_test_support.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using page_test::exists;
using page_test::read;
using test_support::run_process;
using page_test::write;

// Checks how the program treats an output folder and the paths it is given, by running it on a
// scratch copy of the fixture crate and then looking at the status, the messages and the files
// left on disk. Each case builds a Work, whose folder holds the sources and the place for the site
// side by side and goes away with it. Many tests run the program twice, because the file
// .leafpress-page-site left by the first run affects what the second may replace or remove. In
// these cases status 2 means that the output folder was refused, and 1 that some path could not be
// used.
const std::string binary = PAGE_BINARY;
const std::string crate = std::string(PAGE_FIXTURES) + "/crate";

// The members are initialised in the order they stand in, so dir has to come first: the two others
// are built from it. The sources are copied, so a test may change them, while out is only a name
// until something creates it. Removal is in the destructor because a failed ASSERT returns from
// the test early and would skip a clean-up at its end.
struct Work {
  std::string dir = page_test::temporary_dir();
  std::string tree = dir + "/tree";
  std::string out = dir + "/out";
  Work() { page_test::copy_tree(crate, tree); }
  ~Work() { page_test::remove_tree(dir); }
};

bool has_line(const std::string& err, const std::string& line) {
  // The newline put in front lets the first line match like the later ones, and the one behind
  // demands the line's end, so a message with more text after it does not count.
  return ("\n" + err).find("\nleafpress-page: " + line + "\n") != std::string::npos;
}

// The output folder before the run, and what the run must make of it.
struct FolderCase {
  std::string name;
  // A plain function pointer: the lambdas below convert to it only as long as they capture
  // nothing, so whatever they need must come from Work.
  void (*prepare)(const Work&);
  std::vector<std::string> extra_args;
  int status;
  std::string message;  // a line of standard error, after "leafpress-page: ", with DIR for the output folder
};

TEST(OutputFolder, OnlyAMissingOrEmptyFolderOrASiteOfItsOwnIsWrittenInto) {
  const FolderCase cases[] = {
      {"missing", [](const Work&) {}, {}, 0, ""},
      {"empty", [](const Work& w) { fs::create_directory(w.out); }, {}, 0, ""},
      {"a hand-written page",
       [](const Work& w) {
         fs::create_directory(w.out);
         write(w.out + "/index.html", "mine\n");
       },
       {},
       2,
       "DIR: holds files that leafpress-page did not write; not written into (--force writes there all the same)"},
      {"only a hidden file",
       [](const Work& w) {
         // A hidden file alone is enough to make the folder count as not empty.
         fs::create_directory(w.out);
         write(w.out + "/.keep", "");
       },
       {},
       2,
       "DIR: holds files that leafpress-page did not write; not written into (--force writes there all the same)"},
      {"a file, not a folder", [](const Work& w) { write(w.out, "mine\n"); }, {}, 2, "DIR: not a folder"},
      {"a file, not a folder, even forced", [](const Work& w) { write(w.out, "mine\n"); }, {"--force"}, 2,
       "DIR: not a folder"},
      {"a hand-written page, forced",
       [](const Work& w) {
         fs::create_directory(w.out);
         write(w.out + "/index.html", "mine\n");
       },
       {"--force"},
       0,
       ""},
  };
  for (const FolderCase& c : cases) {
    // Made anew for each case, so that no case finds the files of the one before.
    Work work;
    c.prepare(work);
    std::vector<std::string> args = c.extra_args;
    args.insert(args.end(), {"-o", work.out, work.tree});
    const auto result = run_process(binary, {}, {.args = args});
    EXPECT_EQ(result.exit_status, c.status) << c.name << ": " << result.err;
    if (c.status == 0) {
      EXPECT_EQ(result.err, "") << c.name;
      EXPECT_TRUE(exists(work.out + "/src/lib.rs.html")) << c.name;
      // Matters for the forced case, where a page written by hand was there first and must have
      // been replaced.
      EXPECT_NE(read(work.out + "/index.html"), "mine\n") << c.name;
      continue;
    }
    std::string message = c.message;
    // Each case with a status other than 0 must have DIR in its message. Without it find gives
    // npos, and replace throws.
    message.replace(message.find("DIR"), 3, work.out);
    EXPECT_EQ(result.err, "leafpress-page: " + message + "\n") << c.name;
    EXPECT_FALSE(exists(work.out + "/src")) << c.name;
    // A refused run must not leave its marker either, or a later run could take the folder for a
    // site of the tool's own.
    EXPECT_FALSE(exists(work.out + "/.leafpress-page-site")) << c.name;
    // True only for the case with a page written by hand; the others that are refused have no
    // index to compare.
    if (exists(work.out + "/index.html")) {
      EXPECT_EQ(read(work.out + "/index.html"), "mine\n") << c.name;
    }
    // The cases where the output path is itself a file: it must still be one, with its text
    // unchanged.
    if (fs::is_regular_file(work.out)) {
      EXPECT_EQ(read(work.out), "mine\n") << c.name;
    }
  }
}

TEST(OutputFolder, TheSourcesAreNeverWrittenAmong) {
  Work work;
  // The tree itself, and a folder that holds it.
  for (const std::string& dir : {work.tree, work.dir}) {
    // Neither folder has a marker, so both get the message for foreign files.
    const auto result = run_process(binary, {}, {.args = {"-o", dir, work.tree}});
    EXPECT_EQ(result.exit_status, 2) << dir;
    EXPECT_TRUE(has_line(result.err, dir + ": holds files that leafpress-page did not write; not written into "
                                           "(--force writes there all the same)"))
        << result.err;
  }
  EXPECT_FALSE(exists(work.tree + "/index.html"));
  // A site of its own that the sources were then put in.
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", work.out, work.tree}}).exit_status, 0);
  // The folder has a marker now, so the check for foreign files no longer stops the run. What must
  // stop it is that the source lies where the pages would go.
  write(work.out + "/extra.rs", "fn extra() {}\n");
  auto result = run_process(binary, {}, {.args = {"-o", work.out, work.out}});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "leafpress-page: " + work.out + ": holds " + work.out +
                            ", whose pages would go among its files; not written into (--force writes there all "
                            "the same)\n");
  // Naming the single file instead of its folder must not get round the rule: its page would land
  // right beside it.
  result = run_process(binary, {}, {.args = {"-o", work.out, work.out + "/extra.rs"}});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_FALSE(exists(work.out + "/extra.rs.html"));
  // A site inside the tree is fine, again and again, until a source is put in it.
  const std::string docs = work.tree + "/docs";
  // The second round is the one that counts: the tree then contains the finished site, which must
  // be neither taken for source nor refused.
  for (int n = 0; n < 2; ++n) {
    result = run_process(binary, {}, {.args = {"-o", docs, work.tree}});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  // One source inside docs is enough to refuse the next run, and the message names that file
  // rather than the folder.
  write(docs + "/stray.rs", "fn stray() {}\n");
  result = run_process(binary, {}, {.args = {"-o", docs, work.tree}});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "leafpress-page: " + docs + ": holds " + docs +
                            "/stray.rs, a file of the site's sources; not written into (--force writes there all "
                            "the same)\n");
}

TEST(OutputFolder, AnEarlierSiteIsReplacedKeepingOtherFilesAndDroppingPagesOfGoneSources) {
  Work work;
  // Gets a page in the first run and is deleted before the second, which then has a page without a
  // source to clear away.
  page_test::write(work.tree + "/src/extra.rs", "//! Extra.\n");
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", work.out, work.tree}}).exit_status, 0);
  // Makes sure the page was there, since its absence after the second run would otherwise prove
  // nothing.
  ASSERT_TRUE(exists(work.out + "/src/shapes/mod.rs.html"));
  write(work.out + "/notes.txt", "my notes\n");
  // Lies among the generated pages and ends in .html like them, so neither its place nor its
  // ending may be taken as a sign that the tool wrote it.
  write(work.out + "/src/mine.html", "mine\n");
  // What a run killed on the spot leaves: its temporary files.
  write(work.out + "/src/.leafpress-page-4000000-3.tmp", "half a page");
  write(work.out + "/.leafpress-page-4000000-0.tmp", "half a page");
  const std::string old_page = read(work.out + "/src/lib.rs.html");
  // Three kinds of change before the second run: a file gone, a folder gone with all it held, and
  // a file with new text.
  fs::remove(work.tree + "/src/extra.rs");
  fs::remove_all(work.tree + "/src/shapes");
  write(work.tree + "/src/lib.rs", "//! Rewritten.\npub fn one() {}\n");

  const auto result = run_process(binary, {}, {.args = {"-o", work.out, work.tree}});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Compared with the text saved before the change, which shows that the page was made again and
  // not just left in place.
  EXPECT_NE(read(work.out + "/src/lib.rs.html"), old_page);
  EXPECT_FALSE(exists(work.out + "/src/extra.rs.html"));
  EXPECT_FALSE(exists(work.out + "/src/shapes/mod.rs.html"));
  EXPECT_FALSE(exists(work.out + "/src/.leafpress-page-4000000-3.tmp"));
  EXPECT_FALSE(exists(work.out + "/.leafpress-page-4000000-0.tmp"));
  EXPECT_EQ(read(work.out + "/notes.txt"), "my notes\n");
  // The folder src stays because this file and a current page are in it, unlike src/shapes, which
  // ends up empty.
  EXPECT_EQ(read(work.out + "/src/mine.html"), "mine\n");
  EXPECT_FALSE(exists(work.out + "/src/shapes"));  // left empty, it goes with its pages
  // The index is written afresh too, so the deleted source is no longer listed.
  EXPECT_EQ(read(work.out + "/index.html").find("extra.rs"), std::string::npos);
}

TEST(OutputFolder, APageIsNotWrittenOverAFileTheToolDidNotWrite) {
  Work work;
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", work.out, work.tree}}).exit_status, 0);
  write(work.tree + "/src/new.rs", "//! New.\n");
  // The site is the tool's own, but this one file is not, and it has the very name that the page
  // of new.rs needs.
  write(work.out + "/src/new.rs.html", "mine\n");
  auto result = run_process(binary, {}, {.args = {"-o", work.out, work.tree}});
  EXPECT_EQ(result.exit_status, 2);
  // One such file stops the whole run: the second message says that the other pages were not
  // written either.
  EXPECT_EQ(result.err, "leafpress-page: " + work.out +
                            "/src/new.rs.html: leafpress-page did not write it; not replaced (--force writes "
                            "there all the same)\nleafpress-page: nothing written\n");
  EXPECT_EQ(read(work.out + "/src/new.rs.html"), "mine\n");
  result = run_process(binary, {}, {.args = {"--force", "-o", work.out, work.tree}});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // With --force the file is replaced by a real page.
  EXPECT_TRUE(read(work.out + "/src/new.rs.html").starts_with("<!DOCTYPE html>"));
  // Now it is the tool's: the next run replaces it without a word.
  result = run_process(binary, {}, {.args = {"-o", work.out, work.tree}});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

TEST(Paths, APathThatDoesNotExistWritesNothing) {
  Work work;
  // One path is good and one is missing. A missing path that was asked for by name stops
  // everything, so not even the output folder is created.
  const auto result = run_process(binary, {}, {.args = {"-o", work.out, work.tree, work.dir + "/missing"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "leafpress-page: " + work.dir + "/missing: No such file or directory\nleafpress-page: "
                        "nothing written\n");
  EXPECT_FALSE(exists(work.out));
}

// A chain of folders with names of 200 bytes, deeper than a path can name.
std::string too_deep(const std::string& from) {
  // Each level adds 201 bytes with its slash, so 22 levels come to 4422 bytes, past the 4096 that
  // Linux allows for a path.
  const std::string name(200, 'd');
  std::string path = from;
  int dir = open(from.c_str(), O_RDONLY | O_DIRECTORY);
  for (int n = 0; n < 22; ++n) {
    // Made and opened relative to the parent's descriptor, so each call is given only the short
    // name. The same calls with the full path would fail once it got too long.
    mkdirat(dir, name.c_str(), 0755);
    const int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
    // The parent is closed only after its child is open; in this way at most two folders are open
    // at a time however deep the chain goes.
    close(dir);
    dir = next;
    path += "/" + name;
  }
  const int file = openat(dir, "deep.rs", O_WRONLY | O_CREAT, 0644);
  close(file);
  close(dir);
  // Good for comparing text only: the path is too long to be handed to open.
  return path;
}

TEST(Paths, EveryPathLeftOutIsNamedWithTheReason) {
  Work work;
  const std::string src = work.tree + "/src";
  // An ordinary open of a pipe for reading waits until somebody writes to it, so a program that
  // opened this without looking at its type first would hang.
  ASSERT_EQ(mkfifo((src + "/pipe.rs").c_str(), 0644), 0);
  write(work.dir + "/outside.rs", "fn outside() {}\n");
  // The first of three links that are skipped, each for its own reason: one leads out of the tree,
  // one leads nowhere, and one leads to a folder inside the tree.
  ASSERT_EQ(symlink((work.dir + "/outside.rs").c_str(), (src + "/outside.rs").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.rs", (src + "/dangling.rs").c_str()), 0);
  ASSERT_EQ(symlink("shapes", (src + "/linked").c_str()), 0);
  fs::create_directory(src + "/closed");
  // Written while the folder still lets files in; its mode is taken away only further down.
  write(src + "/closed/hidden.rs", "fn hidden() {}\n");
  write(src + "/unreadable.rs", "fn unreadable() {}\n");
  const bool root = geteuid() == 0;  // root reads whatever the modes say
  chmod((src + "/closed").c_str(), 0);
  chmod((src + "/unreadable.rs").c_str(), 0);
  const std::string deep = too_deep(src);

  const auto result = run_process(binary, {}, {.args = {"-o", work.out, work.tree}});
  // Given back before the first check that can end the test, because the clean-up has to get into
  // this folder to remove what it holds.
  chmod((src + "/closed").c_str(), 0755);
  // Holds for root as well: the path that is too long fails whoever runs the test.
  EXPECT_EQ(result.exit_status, 1) << result.err;
  const struct {
    std::string line;
    bool unless_root;
  } lines[] = {
      {src + "/pipe.rs: skipped: not a regular file", false},
      {src + "/outside.rs: skipped: a symbolic link to outside " + work.tree, false},
      {src + "/dangling.rs: skipped: a symbolic link that leads nowhere", false},
      {src + "/linked: skipped: a symbolic link to a folder", false},
      {src + "/closed: Permission denied", true},
      {src + "/unreadable.rs: Permission denied", true},
  };
  for (const auto& l : lines) {
    if (l.unless_root && root) continue;
    // Each line is looked for on its own, so the order in which the program meets the paths does
    // not matter.
    EXPECT_TRUE(has_line(result.err, l.line)) << l.line << "\n" << result.err;
  }
  // The first folder on the way to deep.rs whose path is too long is named.
  const std::size_t too_long = result.err.find(": File name too long\n");
  ASSERT_NE(too_long, std::string::npos) << result.err;
  // Goes back from the reason to the start of its line; 16 is the length of "leafpress-page: ".
  // What lies between the two is the path.
  const std::size_t start = result.err.rfind("leafpress-page: ", too_long) + 16;
  const std::string named = result.err.substr(start, too_long - start);
  // Which level is named depends on the length of the temporary folder's path, so the test asks
  // only that it is on the way to deep.rs.
  EXPECT_TRUE(deep.starts_with(named)) << named;
  // The system's limit counts the closing NUL, so 4096 characters is the shortest path that is too
  // long.
  EXPECT_GE(named.size(), 4096u);
  // The paths left out do not keep the readable sources from getting their pages.
  EXPECT_TRUE(exists(work.out + "/src/lib.rs.html"));
}

TEST(Paths, AFileAskedForByNameAndLeftOutIsAnError) {
  Work work;
  // Lies outside the tree and is named on the command line. The message differs from the
  // "skipped:" one that the same kind of file gets when it is found inside a folder.
  ASSERT_EQ(mkfifo((work.dir + "/pipe.rs").c_str(), 0644), 0);
  const auto result =
      run_process(binary, {}, {.args = {"-o", work.out, work.dir + "/pipe.rs", work.tree + "/src/lib.rs"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "leafpress-page: " + work.dir + "/pipe.rs: not a file or a folder\n");
  // A file named by itself gets its page at the top of the site, without the src folder it came
  // from.
  EXPECT_TRUE(exists(work.out + "/lib.rs.html"));
}

TEST(Names, ATemporaryNameNeverMakesAValidPageNameFail) {
  Work work;
  // 250 bytes: its page's name is 255, the most a folder holds.
  const std::string longest(247, 'n'), too_long(248, 'n');
  write(work.tree + "/src/" + longest + ".rs", "//! Longest.\n");
  // 248 and ".rs" make 251 bytes, a name the folder accepts; with ".html" it would be 256, one too
  // many.
  write(work.tree + "/src/" + too_long + ".rs", "//! Too long.\n");
  const auto result = run_process(binary, {}, {.args = {"-o", work.out, work.tree}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "leafpress-page: " + work.tree + "/src/" + too_long +
                            ".rs: its page's name would be 256 bytes long, more than a folder can hold (255)\n");
  // A page written first under a temporary name made by adding to the final one would fail here,
  // as the final name already uses all 255 bytes.
  EXPECT_TRUE(exists(work.out + "/src/" + longest + ".rs.html"));
}

TEST(Names, NamesTitleAndPackageNameGoIntoPagesAsValidTextWithoutControls) {
  Work work;
  // A bidi override that makes "evil.rs" read backwards, an escape, a NUL
  // by way of the manifest, and a byte that is not UTF-8.
  const std::string odd = "a\xE2\x80\xAEsr.live\x1B[31m\xFFz.rs";
  write(work.tree + "/src/" + odd, "//! Odd.\n");
  // The doubled backslashes leave the escapes for the manifest's reader to decode, so the file
  // itself is plain ASCII while the package name holds the odd characters.
  write(work.tree + "/Cargo.toml", "[package]\nname = \"pkg\\u202Ex\\u0000\\u0085y\"\n");
  // Both runs write to the same folder, and the second also has a title with a bidi isolate, a
  // bell and a character cut off after its first byte. The index read after the loop is that of
  // the second run.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", work.out, work.tree},
        std::vector<std::string>{"-t", "T\xE2\x81\xA6\x07\xC3", "-o", work.out, work.tree}}) {
    const auto result = run_process(binary, {}, {.args = args});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    for (const std::string& name : page_test::files_below(work.out)) {
      if (!name.ends_with(".html")) continue;
      const std::string html = read(work.out + "/" + name);
      EXPECT_TRUE(common::is_valid_utf8(html)) << name;
      // The NUL is built with a count because "\0" as a literal would give an empty string, which
      // find reports at position 0 of every page.
      for (const std::string& bad : std::vector<std::string>{"\xE2\x80\xAE", "\xE2\x81\xA6", "\x1B", "\x07", std::string(1, '\0'),
                                    "\xC2\x85"}) {
        EXPECT_EQ(html.find(bad), std::string::npos) << name;
      }
    }
  }
  const std::string index = read(work.out + "/index.html");
  // One replacement character, EF BF BD in UTF-8, for each of the title's three bad parts: the
  // three-byte isolate, the bell and the lone byte.
  EXPECT_NE(index.find("<title>T\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</title>"), std::string::npos) << index;
  EXPECT_NE(index.find(">src/a\xEF\xBF\xBDsr.live\xEF\xBF\xBD[31m\xEF\xBF\xBDz.rs</a>"), std::string::npos);
  EXPECT_NE(index.find(">pkg\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBDy</h2>"), std::string::npos) << index;
}

TEST(Names, ShownText) {
  // Kept characters stand next to replaced ones to mark where each range ends: U+202E goes and
  // U+202F stays, U+2069 goes and U+206A stays. A valid character gives one replacement however
  // many bytes it has, whereas broken input gives one for each byte. The case with a NUL needs its
  // explicit length, as a string made from a literal alone would stop after the "a".
  const std::pair<std::string, std::string> cases[] = {
      {"plain é 名", "plain é 名"},
      {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
      {"\t\n\x7F", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD\xC2\xA0"},  // C1 controls, then a no-break space
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x80\xAF"},
      {"\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA", "\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x81\xAA"},
      {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // a surrogate, byte by byte
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(page::shown_text(in), want) << in;
}

}  // namespace

namespace {

// The marker is a file in the folder, which anyone may write: what it lists
// is removed only inside the folder, and never through a link.
TEST(OutputFolder, AMarkerThatPointsOutsideTheFolderRemovesNothingThere) {
  Work work;
  ASSERT_EQ(run_process(binary, {}, {.args = {"-o", work.out, work.tree}}).exit_status, 0);
  write(work.dir + "/victim", "mine\n");
  fs::create_directory(work.dir + "/elsewhere");
  write(work.dir + "/elsewhere/page.html", "mine\n");
  // The link itself is inside the output folder, so a path through it looks harmless until it is
  // followed.
  ASSERT_EQ(symlink((work.dir + "/elsewhere").c_str(), (work.out + "/linked").c_str()), 0);
  std::string marker = read(work.out + "/.leafpress-page-site");
  // Five ways to name a file outside: climbing at once, an absolute path, climbing out through a
  // real folder, passing through the link, and dots written as %2E. From the output folder
  // src/../../victim comes out at the victim's own path.
  marker += "../victim\n" + work.dir + "/victim\nsrc/../../victim\nlinked/page.html\n%2E%2E/victim\n";
  // The real lines stay in front of the added ones, so the folder still counts as a site of the
  // tool's own and the run goes as far as clearing old pages.
  write(work.out + "/.leafpress-page-site", marker);
  const auto result = run_process(binary, {}, {.args = {"-o", work.out, work.tree}});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The run succeeds, so these two files are what shows whether a bad line was acted on.
  EXPECT_EQ(read(work.dir + "/victim"), "mine\n");
  EXPECT_EQ(read(work.dir + "/elsewhere/page.html"), "mine\n");
  EXPECT_TRUE(exists(work.out + "/src/lib.rs.html"));
}

}  // namespace
