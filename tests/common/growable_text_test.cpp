// The block buffer keeps its text through every kind of growth: in place
// while small, into a mapping of its own, and by remapping that mapping.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/growable_text.h"

namespace common {
namespace {

TEST(GrowableText, KeepsItsTextAcrossEveryGrowth) {
  std::mt19937 random(5);
  GrowableText text;
  std::string expected;
  // Pieces of all sizes up to past several huge pages, so that growth goes
  // from malloc to a mapping and the mapping is remapped more than once.
  while (expected.size() < (std::size_t{9} << 20)) {
    const std::size_t size = random() % 3 == 0 ? random() % 300000 : random() % 100;
    std::string piece(size, static_cast<char>('a' + random() % 26));
    if (random() % 2) {
      text += piece;
    } else {
      text.append(piece.data(), piece.size());
    }
    text += '\n';
    expected += piece + '\n';
    ASSERT_EQ(text.size(), expected.size());
  }
  EXPECT_GE(text.capacity(), text.size());
  EXPECT_TRUE(std::string_view(text) == expected);
}

TEST(GrowableText, ClearAndResizeKeepStorage) {
  GrowableText text;
  text.assign(std::string(3 << 20, 'x'));
  const std::size_t capacity = text.capacity();
  text.resize(5);
  EXPECT_EQ(std::string_view(text), "xxxxx");
  text.clear();
  EXPECT_TRUE(text.empty());
  text += "next block";
  EXPECT_EQ(std::string_view(text), "next block");
  EXPECT_EQ(text.capacity(), capacity);
  text.reserve(capacity + 1);
  EXPECT_GT(text.capacity(), capacity);
  EXPECT_EQ(std::string_view(text), "next block");
}

TEST(GrowableText, EmptyAppendsOnAnEmptyBuffer) {
  GrowableText text;
  text.append("", 0);
  text += std::string_view();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string_view(text), "");
}

}  // namespace
}  // namespace common
