#include "common/unicode.h"

#include <algorithm>

#include "common/scan.h"

namespace common {

bool is_white_space(char32_t c) {
  return std::find(std::begin(white_space_chars), std::end(white_space_chars), c) !=
         std::end(white_space_chars);
}

std::size_t white_space_length_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t left = text.size() - at;
  if (left == 0) return 0;
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return (b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20 ? 1 : 0;
  // Every non-ASCII member is two or three bytes long and starts with C2, E1, E2 or E3.
  if (b0 == 0xC2 && left >= 2) {
    const unsigned char b1 = byte(at + 1);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (left < 3 || (b0 != 0xE1 && b0 != 0xE2 && b0 != 0xE3)) return 0;
  const char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(at + 1) & 0x3F) << 6) |
                     char32_t(byte(at + 2) & 0x3F);
  return is_white_space(c) ? 3 : 0;
}

std::size_t leading_white_space(std::string_view text) {
  std::size_t at = 0;
  while (std::size_t n = white_space_length_at(text, at)) at += n;
  return at;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const unsigned char last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (!((last >= 0x09 && last <= 0x0D) || last == 0x20)) break;
      --end;
      continue;
    }
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    if (white_space_length_at(text.substr(0, end), start) != end - start) break;
    end = start;
  }
  return text.substr(0, end);
}

bool is_all_white_space(std::string_view text) {
  return leading_white_space(text) == text.size();
}

namespace {

namespace scan = common::scan;

// The first byte at or after p that is not ASCII, or end.
const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  // A byte is not ASCII when its top bit is set: the bytes are their own mask.
  const char* const found = scan::find_first_rare(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end),
                                                  [](scan::Block v) { return v; });
  return reinterpret_cast<const unsigned char*>(found);
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const auto* p = begin;
  for (;;) {
    p = skip_ascii(p, end);
    if (p == end) return text.size();
    const unsigned char b0 = *p;
    const auto invalid = static_cast<std::size_t>(p - begin);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) low = 0xA0;        // overlong
      else if (b0 == 0xED) high = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;        // overlong
      else if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return invalid;
    }
    if (end - p < static_cast<std::ptrdiff_t>(length)) return invalid;
    if (p[1] < low || p[1] > high) return invalid;
    for (std::size_t i = 2; i < length; ++i)
      if ((p[i] & 0xC0) != 0x80) return invalid;
    p += length;
  }
}

bool is_valid_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

}  // namespace common
