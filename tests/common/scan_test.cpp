// The block scans against a byte-at-a-time reading of the same predicate, on
// buffers exactly as long as the text, so that a read past the end shows
// under the sanitizers; every length up to a few blocks, every match place.
#include "common/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace scan = common::scan;

// '<', '&' and every byte with the top bit set: a predicate with a signed
// comparison in it, as the callers write them.
bool wanted_byte(char c) { return c == '<' || c == '&' || static_cast<signed char>(c) < 0; }
scan::Block wanted(scan::Block v) {
  return (v == scan::splat('<')) | (v == scan::splat('&')) | scan::signed_less(v, scan::splat(0));
}

TEST(Scan, BlockScansAgreeWithBytewiseReading) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("ab <&\n") + "\xC3\xA9";
  for (std::size_t n = 0; n <= 200; ++n) {
    for (int round = 0; round < 20; ++round) {
      const auto text = std::make_unique<char[]>(n);
      // Mostly one match or none, so the scans must find it wherever it is.
      for (std::size_t i = 0; i < n; ++i) text[i] = round < 10 ? 'a' : alphabet[random() % alphabet.size()];
      if (round < 10 && n > 0 && round > 0) text[random() % n] = "<&\xFF"[round % 3];
      const char* const end = text.get() + n;
      for (std::size_t from = 0; from <= n; ++from) {
        const char* expected = text.get() + from;
        while (expected != end && !wanted_byte(*expected)) ++expected;
        ASSERT_EQ(scan::find_first(text.get() + from, end, wanted), expected) << "n " << n << " from " << from;
        ASSERT_EQ(scan::find_first_rare(text.get() + from, end, wanted), expected) << "n " << n << " from " << from;
        const char* last = text.get() + from;
        while (last != text.get() && !wanted_byte(last[-1])) --last;
        ASSERT_EQ(scan::find_last_before(text.get(), text.get() + from, wanted), last) << "n " << n << " from " << from;
        std::uint64_t bits = 0;
        for (std::size_t i = from; i < n && i < from + 64; ++i) bits |= std::uint64_t{wanted_byte(text[i])} << (i - from);
        ASSERT_EQ(scan::mask64_in(text.get(), text.get() + from, end, wanted), bits) << "n " << n << " from " << from;
      }
      if (n < 64) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < n; ++i) bits |= std::uint64_t{wanted_byte(text[i])} << i;
        ASSERT_EQ(scan::mask64_tail(text.get(), n, wanted), bits) << "n " << n;
      }
    }
  }
}

}  // namespace

namespace common::scan {
namespace {

// Texts of a few bytes, some of them members, of every length up to 200.
// The scans below read copies exactly as long as the text.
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

std::unique_ptr<char[]> exact_copy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), copy.get());
  return copy;
}

TEST(Scan, EachMatchAgreesWithAPlainLoop) {
  for (const std::string& text : texts())
    for (std::size_t from = 0; from <= text.size() && from < 20; ++from) {
      const auto copy = exact_copy(text);
      std::vector<std::size_t> found;
      for_each_match(copy.get() + from, copy.get() + text.size(), x_or_line_feed, is_x_or_line_feed,
                     [&](const char* p) { found.push_back(static_cast<std::size_t>(p - copy.get())); });
      EXPECT_EQ(found, plain_matches(text, from)) << text.size() << " from " << from;
    }
}

TEST(Scan, FirstMatchWithAByteTestAgreesWithAPlainLoop) {
  for (const std::string& text : texts())
    for (std::size_t from = 0; from <= text.size() && from < 20; ++from) {
      const std::vector<std::size_t> plain = plain_matches(text, from);
      const std::size_t expected = plain.empty() ? text.size() : plain.front();
      const auto copy = exact_copy(text);
      const char* const end = copy.get() + text.size();
      EXPECT_EQ(find_first(copy.get() + from, end, x_or_line_feed, is_x_or_line_feed) - copy.get(), expected)
          << text.size() << " from " << from;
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
      const auto copy = exact_copy(text);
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
        const std::size_t found = next_member(bits, copy.get(), pos, text.size(), set);
        ASSERT_EQ(found, expected) << text.size() << " at " << pos;
        pos += 1 + (walk == 0 ? 0 : random() % (walk == 1 ? 8 : 90));
      }
    }
}

}  // namespace
}  // namespace common::scan
