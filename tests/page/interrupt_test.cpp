// A site run that ends early, by a signal or by a page it cannot write in
// full, leaves whole pages only and no hidden temporary file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/page/page_test_support.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

const std::string binary = PAGE_BINARY;

// A source of about `size` bytes: doc comments and the functions they describe.
std::string large_source(std::size_t size) {
  std::string text = "//! A large module.\n";
  for (std::size_t n = 0; text.size() < size; ++n) {
    const std::string k = std::to_string(n);
    text += "/// Adds " + k + " to `x`, see [`f" + k + "`] & <b>.\npub fn f" + k + "(x: u32) -> u32 {\n    x + " +
            k + " // a < b\n}\n";
  }
  return text;
}

struct Work {
  std::string dir = page_test::temporary_dir();
  std::string tree = dir + "/tree";
  std::string out = dir + "/out";
  ~Work() { page_test::remove_tree(dir); }
};

std::vector<std::string> temporaries_below(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() == ".tmp") found.push_back(it->path().string());
  }
  return found;
}

// Every page in the folder is whole: it ends as the page template ends.
void expect_whole_pages(const std::string& dir) {
  for (const std::string& name : page_test::files_below(dir)) {
    if (!name.ends_with(".html")) continue;
    EXPECT_TRUE(page_test::read(dir + "/" + name).ends_with("</html>\n")) << name;
  }
}

TEST(Interrupted, SigtermMidWriteLeavesWholePagesAndNoTemporary) {
  Work work;
  fs::create_directories(work.tree + "/src");
  const std::string source = large_source(3 << 20);
  for (int n = 0; n < 6; ++n) page_test::write(work.tree + "/src/m" + std::to_string(n) + ".rs", source);
  fs::create_directories(work.out);
  // The signal goes the moment a page is seen half written.
  const test_support::ProcessResult r =
      test_support::run_process(binary, {}, {.args = {"-j", "1", "-o", work.out, work.tree},
                                             .signal = SIGTERM,
                                             .send_signal_when = [&] { return !temporaries_below(work.out).empty(); }});
  ASSERT_TRUE(r.signal_sent) << "the run ended before a page was being written";
  ASSERT_EQ(r.signal, SIGTERM) << "status " << r.exit_status;
  EXPECT_EQ(temporaries_below(work.out), std::vector<std::string>{});
  EXPECT_FALSE(page_test::exists(work.out + "/index.html"));
  expect_whole_pages(work.out);
}

TEST(Interrupted, APageTooLargeToWriteIsReportedAndRemovedTheRestIsWritten) {
  Work work;
  fs::create_directories(work.tree + "/src");
  page_test::write(work.tree + "/src/large.rs", large_source(1 << 20));
  page_test::write(work.tree + "/src/small.rs", "/// Small.\npub fn small() {}\n");
  // Under the limit every file of the site fits but the large page.
  const test_support::ProcessResult r =
      test_support::run_process(binary, {}, {.args = {"-o", work.out, work.tree}, .file_size_limit = 512 << 10});
  EXPECT_EQ(r.exit_status, 1) << "signal " << r.signal;
  EXPECT_EQ(temporaries_below(work.out), std::vector<std::string>{});
  EXPECT_FALSE(page_test::exists(work.out + "/src/large.rs.html"));
  EXPECT_TRUE(page_test::exists(work.out + "/src/small.rs.html"));
  EXPECT_TRUE(page_test::exists(work.out + "/index.html"));
  expect_whole_pages(work.out);
}

}  // namespace
