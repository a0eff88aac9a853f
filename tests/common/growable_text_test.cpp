// The block buffer keeps its text through every kind of growth: in place
// while small, into a mapping of its own, and by remapping that mapping; and
// through taking another buffer's storage.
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

TEST(GrowableText, TakesAnothersStorageWithTheTextWhereItStands) {
  // Storage from malloc and mapped; a taker with storage of its own or none.
  for (const std::size_t size : {std::size_t{100000}, std::size_t{3} << 20}) {
    for (const bool taker_has_storage : {false, true}) {
      std::string expected;
      for (std::size_t i = 0; i < size; ++i) expected += static_cast<char>('a' + i % 23);
      GrowableText from, to;
      from.use_small_pages();
      from.assign(expected);
      if (taker_has_storage) to.assign(std::string(5 << 20, 'z'));
      to.clear();
      const std::size_t offset = 4097;
      const char* const where = from.data() + offset;
      to.take_storage(from, offset, size - offset - 10);
      expected = expected.substr(offset, size - offset - 10);
      EXPECT_EQ(to.data(), where);
      EXPECT_TRUE(std::string_view(to) == expected);
      EXPECT_TRUE(from.empty());
      EXPECT_EQ(from.capacity(), 0u);
      // Growth past the storage taken keeps the text, and the giver starts anew.
      while (to.size() < (std::size_t{7} << 20)) {
        to += "more text ";
        expected += "more text ";
      }
      EXPECT_TRUE(std::string_view(to) == expected);
      from += "again";
      EXPECT_EQ(std::string_view(from), "again");
      GrowableText moved(std::move(to));
      EXPECT_TRUE(to.empty());
      EXPECT_TRUE(std::string_view(moved) == expected);
    }
  }
}

}  // namespace
}  // namespace common
