// The fuzz targets' properties, held against every input that once broke one
// of them (fuzz/regressions/<target>/) and against the shared data the seed
// corpora are made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/markdown/families.h"
#include "fuzz/checks.h"
#include "tests/support/run_process.h"

namespace {

using Check = std::string (*)(std::string_view);

// Lists the regular files directly inside `dir` whose names end with `suffix`; the default empty
// suffix fits any name, and names that begin with a dot are left out. A missing directory gives an
// empty list, not an error, so a caller then loops over nothing and passes. directory_iterator
// promises no order, hence the sort: failures come out in the same sequence on each run.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, std::string_view suffix = "") {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(suffix) && !name.starts_with(".")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A check answers with an empty string when its property holds, and otherwise with text that
// EXPECT_EQ prints beside the path. As this is EXPECT and not ASSERT, one failing file does not
// keep the later ones from being checked.
void check_files(Check check, const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    const std::string input = test_support::read_file(file.string());
    EXPECT_EQ(check(input), "") << file.string();
  }
}

// Stored inputs of the scaling target are patterns, and its property is a
// time bound, which a test does not assert: the renderer's own properties are
// held on the text each pattern grows into instead.
std::string check_grown_pattern(std::string_view input) {
  return fuzz_checks::check_markdown(fuzz_checks::grown_pattern(input, 32 * 1024));
}

struct Target {
  std::string_view folder;  // under fuzz/regressions/
  Check check;
};

// A folder is looked up here by its exact name, so a new folder of stored inputs needs a row with
// its check, or the test below fails.
const Target targets[] = {
    {"line_reader", fuzz_checks::check_line_reader},
    {"markdown", fuzz_checks::check_markdown},
    {"markdown_scaling", check_grown_pattern},
    {"stubwright", fuzz_checks::check_stubwright},
    {"leafpress", fuzz_checks::check_leafpress},
    {"page", fuzz_checks::check_page},
};

TEST(FuzzRegressions, EveryStoredInputKeepsItsTargetsProperties) {
  std::size_t stored = 0;
  // The walk goes over the folders on disk, not over the table: a folder without a row is a
  // failure, while a row whose folder does not exist passes unnoticed. Unlike files_in, the
  // iterator throws when REGRESSIONS_DIR itself is missing, which fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR)) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    const auto target = std::find_if(std::begin(targets), std::end(targets),
                                     [&](const Target& t) { return t.folder == folder; });
    const auto files = files_in(entry.path());
    stored += files.size();
    if (target == std::end(targets)) {
      ADD_FAILURE() << "no check runs the inputs stored in " << entry.path().string();
      continue;
    }
    check_files(target->check, files);
  }
  if (stored == 0) GTEST_SKIP() << "no input is stored under " << REGRESSIONS_DIR;
}

// The impl lines of the Rust corpus, one input each, as the seed corpus has them.
std::vector<std::string> corpus_impl_lines(const std::string& dir) {
  std::vector<std::string> lines;
  for (const auto& file : files_in(dir + "/rust-corpus", ".rs")) {
    const std::string text = test_support::read_file(file.string());
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      // The last line may lack its newline: for "a\nb" the second search finds nothing, end
      // becomes 3, and start moves to 4, past the size, which ends the loop.
      if (end == std::string::npos) end = text.size();
      const std::string_view line = std::string_view(text).substr(start, end - start);
      // Indentation is skipped just for the comparison; the stored line keeps it. A blank line
      // gives npos, which has to be ruled out before substr, as that offset would make it throw.
      const std::size_t first = line.find_first_not_of(" \t");
      if (first != std::string_view::npos && line.substr(first).starts_with("impl"))
        lines.push_back(std::string(line) + "\n");
      start = end + 1;
    }
  }
  return lines;
}

TEST(FuzzPropertiesOnSharedData, LineReaderRustCorpus) {
  const auto dir = test_support::shared_data_dir();
  if (!dir) GTEST_SKIP() << "no shared data beside the checkout";
  check_files(fuzz_checks::check_line_reader, files_in(*dir + "/rust-corpus", ".rs"));
}

// The benchmark's pathological families, at a size that keeps the suite
// quick: whatever they do to the time, the output must still be right.
constexpr std::size_t family_size = 64 * 1024;

// Turns text into the doc comment of a function, so the Markdown reaches the check through Rust
// source: "a\nb" becomes "/// a", "/// b" and then the fn line. The prefix is repeated after each
// newline, since a line without it would fall out of the comment and be read as code.
std::string as_doc_comments(std::string_view text) {
  std::string doc = "/// ";
  for (char c : text) {
    doc += c;
    if (c == '\n') doc += "/// ";
  }
  return doc + "\nfn after_the_docs() {}\n";
}

TEST(FuzzPropertiesOnPathologicalInput, Markdown) {
  for (const bench::Family& family : bench::pathological_markdown_families())
    EXPECT_EQ(fuzz_checks::check_markdown(family.make(family_size)), "") << family.name;
}

TEST(FuzzPropertiesOnSharedData, MarkdownCasesAndCorpus) {
  const auto dir = test_support::shared_data_dir();
  if (!dir) GTEST_SKIP() << "no shared data beside the checkout";
  check_files(fuzz_checks::check_markdown, files_in(*dir + "/markdown-cases", ".md"));
  check_files(fuzz_checks::check_markdown, files_in(*dir + "/markdown-corpus", ".md"));
}

TEST(FuzzPropertiesOnSharedData, StubwrightCorpusImplLines) {
  const auto dir = test_support::shared_data_dir();
  if (!dir) GTEST_SKIP() << "no shared data beside the checkout";
  for (const std::string& line : corpus_impl_lines(*dir)) EXPECT_EQ(fuzz_checks::check_stubwright(line), "") << line;
}

TEST(FuzzPropertiesOnPathologicalInput, MarkdownInsideDocComments) {
  for (const bench::Family& family : bench::pathological_markdown_families())
    EXPECT_EQ(fuzz_checks::check_leafpress(as_doc_comments(family.make(family_size))), "") << family.name;
}

TEST(FuzzPropertiesOnSharedData, LeafpressRustCorpus) {
  const auto dir = test_support::shared_data_dir();
  if (!dir) GTEST_SKIP() << "no shared data beside the checkout";
  check_files(fuzz_checks::check_leafpress, files_in(*dir + "/rust-corpus", ".rs"));
}

TEST(FuzzPropertiesOnSharedData, PageRustCorpus) {
  const auto dir = test_support::shared_data_dir();
  if (!dir) GTEST_SKIP() << "no shared data beside the checkout";
  check_files(fuzz_checks::check_page, files_in(*dir + "/rust-corpus", ".rs"));
}

}  // namespace
