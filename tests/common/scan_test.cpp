// The byte scans held against plain loops over the same bytes, at every
// length and offset around the block sizes.
#include "common/scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace common::scan {
namespace {

// Texts of a few bytes, some of them members, of every length up to 200.
std::vector<std::string> texts() {
  std::mt19937 random(7);
  const std::string alphabet = "ab x\n\xC3";
  std::vector<std::string> result;
  for (std::size_t size = 0; size <= 200; ++size)
    for (int copy = 0; copy < 3; ++copy) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i) text += alphabet[random() % (copy == 0 ? 2 : alphabet.size())];
      result.push_back(text);
    }
  return result;
}

bool is_x_or_line_feed(unsigned char c) { return c == 'x' || c == '\n'; }

Block x_or_line_feed(Block v) { return (v == splat('x')) | (v == splat('\n')); }

std::vector<std::size_t> plain_matches(const std::string& text, std::size_t from) {
  std::vector<std::size_t> found;
  for (std::size_t i = from; i < text.size(); ++i)
    if (is_x_or_line_feed(static_cast<unsigned char>(text[i]))) found.push_back(i);
  return found;
}

TEST(Scan, EachMatchAgreesWithAPlainLoop) {
  for (const std::string& text : texts())
    for (std::size_t from = 0; from <= text.size() && from < 20; ++from) {
      std::vector<std::size_t> found;
      for_each_match(text.data() + from, text.data() + text.size(), x_or_line_feed, is_x_or_line_feed,
                     [&](const char* p) { found.push_back(static_cast<std::size_t>(p - text.data())); });
      EXPECT_EQ(found, plain_matches(text, from)) << text.size() << " from " << from;
    }
}

TEST(Scan, FirstMatchWithAByteTestAgreesWithAPlainLoop) {
  for (const std::string& text : texts())
    for (std::size_t from = 0; from <= text.size() && from < 20; ++from) {
      const std::vector<std::size_t> plain = plain_matches(text, from);
      const std::size_t expected = plain.empty() ? text.size() : plain.front();
      const char* const end = text.data() + text.size();
      EXPECT_EQ(find_first(text.data() + from, end, x_or_line_feed, is_x_or_line_feed) - text.data(), expected)
          << text.size() << " from " << from;
      EXPECT_EQ(find_first(text.data() + from, end, x_or_line_feed) - text.data(), expected);
    }
}

constexpr std::array<unsigned char, 256> table_of(std::string_view bytes) {
  std::array<unsigned char, 256> table{};
  for (const char c : bytes) table[static_cast<unsigned char>(c)] = 1;
  return table;
}

constexpr ByteSet x_or_line_feed_set(table_of("x\n"));
constexpr ByteSet space_set(table_of(" "));

TEST(Scan, NextMemberAgreesWithAPlainLoopFromAnyStepAndAcrossSets) {
  std::mt19937 random(11);
  for (const std::string& text : texts())
    for (int walk = 0; walk < 4; ++walk) {
      MemberBits bits;
      std::size_t pos = 0;
      // Steps of one byte, within a mask and past it; the set changes now and then.
      while (pos <= text.size()) {
        const bool spaces = walk == 3 && random() % 4 == 0;
        const ByteSet& set = spaces ? space_set : x_or_line_feed_set;
        std::size_t expected = pos;
        while (expected < text.size() && text[expected] != (spaces ? ' ' : 'x') &&
               (spaces || text[expected] != '\n'))
          ++expected;
        const std::size_t found = next_member(bits, text.data(), pos, text.size(), set);
        ASSERT_EQ(found, expected) << text.size() << " at " << pos;
        pos += 1 + (walk == 0 ? 0 : random() % (walk == 1 ? 8 : 90));
      }
    }
}

}  // namespace
}  // namespace common::scan
