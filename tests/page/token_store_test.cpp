// The colour tokens a site keeps on disk between its passes come back as
// they were computed, or not at all.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "page/code_reading.h"
#include "page/token_store.h"
#include "page_test_support.h"

namespace {

using page_test::files_below;
using page_test::remove_tree;
using page_test::temporary_dir;

bool same(const std::vector<page::CodeToken>& a, const std::vector<page::CodeToken>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].start != b[k].start || a[k].end != b[k].end || a[k].path_start != b[k].path_start ||
        a[k].colour != b[k].colour || a[k].name != b[k].name) {
      return false;
    }
  }
  return true;
}

// Many top-level items: long enough to be parsed in pieces, on two threads.
std::string many_items() {
  std::string text;
  for (int k = 0; text.size() < page::threads_from_bytes + 4096; ++k) {
    const std::string n = std::to_string(k);
    text += "/// Doc " + n + ".\npub fn f" + n + "(x: &'a u8) -> Foo<T> { a::b::g" + n +
            "(x); m!(\"s\"); x.go(); 1.5 }\n\n#[derive(Debug)]\npub struct S" + n + " {\n    v: Vec<u8>,\n}\n";
  }
  return text;
}

struct StoreCase {
  std::string name;
  std::string text;
};

std::vector<StoreCase> store_cases() {
  return {
      {"an empty file", ""},
      {"one line, no newline", "fn f() {}"},
      {"paths, macros, methods, literals", "use a::b::{C, d as e};\nfn g() { x::y::z(); m!(1); q.r(); let s = 'c'; }\n"},
      {"long tokens and far paths", "/* " + std::string(70000, 'x') + " */\nfn h() { " + std::string(300, ' ') +
                                        "a::\n" + std::string(200, ' ') + "b(); }\n"},
      {"syntax errors", "fn ( { ] struct 'a \"unclosed\n"},
      {"a file parsed in pieces", many_items()},
  };
}

TEST(TokenStore, TokensReadBackEqualTokensComputed) {
  for (const bool unnamed : {true, false}) {
    const std::string dir = temporary_dir();
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      page::TokenStore store(fd, unnamed);
      ASSERT_TRUE(store.open());
      // Whichever way it was made, the store leaves no name in the folder.
      EXPECT_TRUE(files_below(dir).empty()) << unnamed;
      const std::vector<StoreCase> cases = store_cases();
      std::vector<std::vector<page::CodeToken>> computed;
      std::vector<page::StoredTokens> stored(cases.size());
      for (const StoreCase& c : cases) {
        computed.push_back(page::read_code(c.text, true, true).tokens);
        // Handed on a piece at a time, the same tokens in the same order, and none kept.
        std::vector<page::CodeToken> handed;
        const page::TokenPieces hand = [&](const std::vector<page::CodeToken>& piece) {
          handed.insert(handed.end(), piece.begin(), piece.end());
        };
        EXPECT_TRUE(page::read_code(c.text, true, true, &hand).tokens.empty()) << c.name;
        EXPECT_TRUE(same(handed, computed.back())) << c.name;
      }
      EXPECT_GT(page::piece_starts(cases.back().text).size(), 2u);
      EXPECT_GT(computed.back().size(), 1000u);
      // Stored from several threads at once, as the first pass does.
      std::vector<std::thread> threads;
      for (std::size_t k = 0; k < cases.size(); ++k) {
        threads.emplace_back([&, k] { stored[k] = store.store(computed[k], cases[k].text); });
      }
      for (std::thread& t : threads) t.join();
      for (std::size_t k = 0; k < cases.size(); ++k) {
        std::vector<page::CodeToken> back = {page::CodeToken{}};
        EXPECT_TRUE(stored[k].stored) << cases[k].name;
        EXPECT_TRUE(store.load(stored[k], cases[k].text, back)) << cases[k].name;
        EXPECT_TRUE(same(back, computed[k])) << cases[k].name << ": " << back.size() << " of " << computed[k].size();
        // A run at a time, as a page's code column reads them: the same.
        for (const std::size_t run : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
          page::TokenReader reader;
          ASSERT_TRUE(store.open_reader(stored[k], cases[k].text, reader)) << cases[k].name;
          std::vector<page::CodeToken> runs;
          while (reader.read(runs, run)) {
          }
          EXPECT_TRUE(reader.whole()) << cases[k].name;
          EXPECT_TRUE(same(runs, computed[k])) << cases[k].name << " in runs of " << run;
        }
      }
      // A text changed between the passes gets nothing back, even of the same size.
      std::string changed = cases[2].text;
      changed[0] = 'U';
      std::vector<page::CodeToken> back;
      EXPECT_FALSE(store.load(stored[2], changed, back));
      EXPECT_TRUE(back.empty());
      EXPECT_FALSE(store.load(stored[2], cases[2].text + " ", back));
      page::TokenReader reader;
      EXPECT_FALSE(store.open_reader(stored[2], changed, reader));
    }
    close(fd);
    remove_tree(dir);
  }
}

TEST(TokenStore, PackedTokensUnpackOnlyWhole) {
  const std::string text = "use a::b::C;\nfn f() { x::y(1); m!(); }\n";
  const std::vector<page::CodeToken> tokens = page::read_code(text, false, true).tokens;
  ASSERT_FALSE(tokens.empty());
  page::PackedTokens whole;
  page::pack_tokens(tokens, whole);
  const std::string packed = whole.bytes;
  EXPECT_EQ(whole.count, tokens.size());
  // A few bytes a token, against sixteen in memory.
  EXPECT_LE(packed.size(), 5 * tokens.size());
  std::vector<page::CodeToken> back;
  EXPECT_TRUE(page::unpack_tokens(packed, tokens.size(), back));
  EXPECT_TRUE(same(back, tokens));
  // Packed a run at a time, the same bytes.
  page::PackedTokens in_runs;
  const auto half = tokens.begin() + static_cast<std::ptrdiff_t>(tokens.size() / 2);
  page::pack_tokens(std::vector<page::CodeToken>(tokens.begin(), half), in_runs);
  page::pack_tokens(std::vector<page::CodeToken>(half, tokens.end()), in_runs);
  EXPECT_EQ(in_runs.bytes, packed);
  EXPECT_EQ(in_runs.count, tokens.size());
  const struct {
    std::string name;
    std::string packed;
    std::size_t count;
  } bad[] = {
      {"cut short", packed.substr(0, packed.size() - 1), tokens.size()},
      {"a byte too many", packed + '\0', tokens.size()},
      {"one token too many asked", packed, tokens.size() + 1},
      {"a varint that never ends", std::string(8, '\x80'), 1},
      {"a colour that is none", std::string("\x01\x01\x0F", 3), 1},
  };
  for (const auto& b : bad) EXPECT_FALSE(page::unpack_tokens(b.packed, b.count, back)) << b.name;
  // Tokens out of order are not packed as if they were in order.
  std::vector<page::CodeToken> crossed = tokens;
  std::swap(crossed[0], crossed[1]);
  page::PackedTokens bad_order;
  page::pack_tokens(crossed, bad_order);
  EXPECT_FALSE(page::unpack_tokens(bad_order.bytes, crossed.size(), back));
  // Nor is a run that goes back behind the run before it.
  page::PackedTokens back_in_runs;
  page::pack_tokens(std::vector<page::CodeToken>(half, tokens.end()), back_in_runs);
  page::pack_tokens(std::vector<page::CodeToken>(tokens.begin(), half), back_in_runs);
  EXPECT_FALSE(page::unpack_tokens(back_in_runs.bytes, back_in_runs.count, back));
  EXPECT_FALSE(page::unpack_tokens(back_in_runs.bytes, tokens.size(), back));
}

}  // namespace
