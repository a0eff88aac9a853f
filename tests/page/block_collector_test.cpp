// The page's blocks are leafpress's: printed the way leafpress prints blocks
// they make leafpress's whole output, byte for byte; each code block is the
// source's own lines; a text that is not UTF-8 gives its first bad line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/output.h"
#include "leafpress/block_printers.h"
#include "leafpress/classify.h"
#include "leafpress/run.h"
#include "page/block_collector.h"
#include "tests/support/in_process.h"
#include "tests/support/run_process.h"

namespace {

using leafpress::LineKind;
using test_support::visible;

// The source's lines as written, without their line ends.
std::vector<std::string_view> source_lines(std::string_view source) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < source.size();) {
    const std::size_t nl = source.find('\n', at);
    std::string_view line = source.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = nl == std::string_view::npos ? source.size() : nl + 1;
  }
  return lines;
}

// What leafpress would print for the blocks. A code block shows its lines as
// written; leafpress prints what each line adds to its block, which differs
// only for a doc comment with nothing in it, taken in at the block's start.
std::string printed(const std::vector<page::Block>& blocks) {
  common::Output out = common::output_in_memory();
  leafpress::PrintBuffers buffers;
  for (const page::Block& block : blocks) {
    if (block.kind == LineKind::Doc) {
      EXPECT_TRUE(leafpress::print_doc_block(block.text, block.module, buffers, out));
      continue;
    }
    std::string text;
    for (const std::string_view line : source_lines(block.text)) text.append(leafpress::classify(line).text) += '\n';
    leafpress::print_code_block(text, buffers, out);
  }
  return std::move(out.buffer);
}

void check_against_leafpress(const std::string& name, std::string_view source) {
  const page::CollectedBlocks collected = page::collect_blocks(source);
  ASSERT_EQ(collected.bad_line, 0u) << name;
  ASSERT_FALSE(collected.blocks.empty()) << name;
  const test_support::InProcessRun leafpress_run = test_support::run_in_process(source, leafpress::run);
  ASSERT_EQ(leafpress_run.status, 0) << name;
  EXPECT_EQ(printed(collected.blocks), leafpress_run.out) << name << "\n" << visible(source);

  // Blocks follow each other line by line; code is the lines as written.
  const std::vector<std::string_view> lines = source_lines(source);
  std::size_t next_line = 1;
  for (const page::Block& block : collected.blocks) {
    ASSERT_EQ(block.first_line, next_line) << name;
    const std::vector<std::string_view> own = source_lines(block.text);
    ASSERT_LE(next_line - 1 + own.size(), lines.size()) << name;
    if (block.kind == LineKind::Code) {
      for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i], lines[next_line - 1 + i]) << name;
    }
    next_line += own.size();
  }
  EXPECT_EQ(next_line - 1, lines.size()) << name;
}

struct Fixture {
  std::string name;
  std::string source;
};

const Fixture fixtures[] = {
    {"empty", ""},
    {"blank lines only", "\n  \n\n"},
    {"the worked example",
     "//! Crate docs\nuse std::io;\n\n/// Adds one.\n///\n///     let x = 1;\nfn add_one(x: i32) -> i32 {\n"
     "    x + 1\n}\n"},
    {"only documentation", "//! a\n/// b\n"},
    {"bare markers open the code as written", "fn a() {}\n///\n//!   \nfn b() {}\n"},
    {"bare markers open documentation", "fn a() {}\n///\n/// b\nfn c() {}\n"},
    {"a whitespace-only doc run at the end", "fn x() {}\n///\n"},
    {"indented module marker", "  //! a\nfn x() {}\n"},
    {"two doc runs split by a blank line", "/// a\n\n/// b\nfn x() {}\n"},
    {"CRLF and a lone CR", "/// a\r\nfn x() {}\r\nlet y\rz;\r\n"},
    {"CRLF on bare markers", "fn a() {}\r\n///\r\n  \r\nfn b() {}\r\n"},
    {"no final line end", "/// a\nfn x() {}"},
    {"no final line end on docs", "fn x() {}\n/// a"},
    {"angle brackets in code and docs", "/// a <b>\nfn f() -> Vec<u8> { x > y }\n"},
    {"non-ASCII whitespace before markers", "\xC2\xA0/// a\n\xE3\x80\x80/// b\nfn x() {}\n"},
    {"four slashes and comments", "////\n// c\nfn x() {}\n"},
};

TEST(BlockCollector, PrintsAsLeafpressOnFixtures) {
  for (const Fixture& f : fixtures) check_against_leafpress(f.name, f.source);
}

TEST(BlockCollector, PrintsAsLeafpressOnTheSharedCorpus) {
  const std::optional<std::string> shared = test_support::shared_data_dir();
  if (!shared) GTEST_SKIP() << "no shared data beside the checkout: the corpus is not checked";
  const std::string dir = *shared + "/rust-corpus";
  const std::vector<std::string> names = test_support::list_files(dir, ".rs");
  ASSERT_FALSE(names.empty()) << dir;
  for (const std::string& name : names)
    check_against_leafpress(name, test_support::read_file(dir + "/" + name + ".rs"));
}

TEST(BlockCollector, NotUtf8GivesNoBlocksAndTheFirstBadLine) {
  struct Case {
    std::string source;
    std::size_t bad_line;
  };
  const Case cases[] = {
      {"\xFF\n", 1},
      {"fn a() {}\n/// b\nfn \xC3(\n/// \xFF\n", 3},
      {"/// a\nfn b() {}\n\xED\xA0\x80", 3},
  };
  for (const Case& c : cases) {
    const page::CollectedBlocks collected = page::collect_blocks(c.source);
    EXPECT_TRUE(collected.blocks.empty()) << visible(c.source);
    EXPECT_EQ(collected.bad_line, c.bad_line) << visible(c.source);
  }
}

}  // namespace
