/*
 * Holds the whitespace and UTF-8 functions against slower answers worked out here. Whitespace is
 * checked over every code point except the surrogates, by encoding each one and comparing the
 * members found with a written list. UTF-8 validity is compared with a plain decoder over a dense
 * range of short sequences, and then with named edge cases.
 */
#include "common/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace common {
namespace {

using test_support::visible;

// Picks the shortest form by range and spreads the bits six to a continuation byte: 0x3000 becomes
// E3 80 80. Surrogates are not rejected, so the caller has to leave them out.
std::string encode(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Kept in ascending order, because the test collects its members in that order and compares whole
// vectors.
const std::vector<char32_t> white_space = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

TEST(WhiteSpace, IsExactlyThe25CodePointsOverAllOfUnicode) {
  std::vector<char32_t> members, measured;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (is_white_space(c)) members.push_back(c);
    // The "x" behind the character exposes a length that runs too far; the right one is all of s
    // but that last byte.
    const std::string s = encode(c) + "x";
    const std::size_t n = white_space_length_at(s, 0);
    if (n != 0) {
      EXPECT_EQ(n, s.size() - 1) << std::hex << static_cast<std::uint32_t>(c);
      measured.push_back(c);
    }
  }
  EXPECT_EQ(members, white_space);
  EXPECT_EQ(measured, white_space);
}

TEST(WhiteSpace, LengthAtLooksOnlyAtTheCharacterThere) {
  EXPECT_EQ(white_space_length_at("a b", 1), 1u);
  EXPECT_EQ(white_space_length_at("a b", 0), 0u);
  EXPECT_EQ(white_space_length_at("ab", 2), 0u);  // at the end
  // These are the first two of the three bytes of U+3000.
  EXPECT_EQ(white_space_length_at("\xe3\x80", 0), 0u);  // cut short: not whitespace
  EXPECT_EQ(white_space_length_at("\xc2", 0), 0u);
}

struct TrimCase {
  std::string text;
  // Counted in bytes: U+3000 takes three and U+00A0 two, which makes 5 in the fourth case.
  std::size_t leading;
  std::string trimmed;
};

TEST(WhiteSpace, LeadingRunsAndTrailingTrim) {
  const TrimCase cases[] = {
      {"", 0, ""},
      {"abc", 0, "abc"},
      {" \t a b \r\n", 3, " \t a b"},
      {"\u3000\u00a0x\u2028\u0085", 5, "\u3000\u00a0x"},
      {"\u200bx\u200b", 0, "\u200bx\u200b"},  // ZERO WIDTH SPACE is not whitespace
      {"\ufeffx\ufeff", 0, "\ufeffx\ufeff"},
      {"x\u180e", 0, "x\u180e"},
      {"x\x1c\x1d\x1e\x1f", 0, "x\x1c\x1d\x1e\x1f"},
      {"é \u00e9\u2000", 0, "é \u00e9"},
      {"\u1680\u205f\u202f", 9, ""},
      {"\U0001F600 ", 0, "\U0001F600"},
      {"x\xe2\x80\x80", 0, "x"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(leading_white_space(c.text), c.leading) << visible(c.text);
    EXPECT_EQ(trim_trailing_white_space(c.text), c.trimmed) << visible(c.text);
    // A text is all whitespace when its leading run reaches its end, which also makes the empty
    // text count, as 0 equals 0.
    EXPECT_EQ(is_all_white_space(c.text), c.leading == c.text.size()) << visible(c.text);
  }
}

// A decoder written from the definition, to hold the fast check against.
bool reference_valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // n is the length the first byte announces, and c gathers the payload bits, starting with
    // those of the first byte.
    std::size_t n;
    char32_t c;
    if (b(i) < 0x80) {
      n = 1, c = b(i);
    } else if ((b(i) & 0xE0) == 0xC0) {
      n = 2, c = b(i) & 0x1F;
    } else if ((b(i) & 0xF0) == 0xE0) {
      n = 3, c = b(i) & 0x0F;
    } else if ((b(i) & 0xF8) == 0xF0) {
      n = 4, c = b(i) & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return false;
      c = (c << 6) | (b(i + k) & 0x3F);
    }
    // The smallest value that needs each length, indexed by n. C0 80 decodes to 0 with n = 2,
    // below 0x80, and is refused as overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

TEST(Utf8, AgreesWithADecoderOnEveryShortSequence) {
  // Every sequence of one to three bytes, with ASCII around it so that both
  // the byte-wise and the word-wise paths are taken.
  std::string s;
  for (unsigned b0 = 0; b0 < 256; ++b0) {
    for (unsigned b1 = 0; b1 < 256; ++b1) {
      // The third byte runs from 0x7E to 0xC1, which covers the continuation bytes 0x80 to 0xBF
      // and two values on either side.
      for (unsigned b2 = 0x7E; b2 < 0xC2; ++b2) {
        s.assign({static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)});
        ASSERT_EQ(is_valid_utf8(s), reference_valid(s)) << visible(s);
        s = "abcdefgh" + s;
        ASSERT_EQ(is_valid_utf8(s), reference_valid(s)) << visible(s);
      }
    }
  }
  // The second byte decides at the limits: after F0 it must be at least 0x90, after F4 at most
  // 0x8F, while F5 is invalid with any.
  for (unsigned b1 = 0x80; b1 < 0xC0; ++b1) {
    for (unsigned b0 : {0xF0u, 0xF3u, 0xF4u, 0xF5u}) {
      s.assign({static_cast<char>(b0), static_cast<char>(b1), '\x80', '\xbf'});
      ASSERT_EQ(is_valid_utf8(s), reference_valid(s)) << visible(s);
      // Without its fourth byte each of these is cut short, so no lead byte can make it valid.
      s.resize(3);
      ASSERT_FALSE(is_valid_utf8(s)) << visible(s);
    }
  }
}

TEST(Utf8, NamedCases) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\u00e9\u20ac\U0001F600\U0010FFFF\ud7ff\ue000", true},
      {"\xc0\x80", false},          // overlong NUL
      {"\xe0\x9f\xbf", false},      // overlong
      {"\xf0\x8f\xbf\xbf", false},  // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},
      {"abcdefghijklmno\xe2\x82", false},  // cut short at the end
      {"\xff", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << visible(text);
}

}  // namespace
}  // namespace common
