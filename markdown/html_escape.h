// Byte classes and the fast scans shared by the writers of escaped text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace markdown {

// & < > " ' : the bytes escaped text writes as entities.
inline constexpr std::array<bool, 256> entity_bytes = [] {
  std::array<bool, 256> set{};
  for (const char c : std::string_view("&<>\"'")) set[static_cast<unsigned char>(c)] = true;
  return set;
}();

inline void append_entity(std::string& out, char c) {
  switch (c) {
    case '&': out.append("&amp;", 5); break;
    case '<': out.append("&lt;", 4); break;
    case '>': out.append("&gt;", 4); break;
    case '"': out.append("&quot;", 6); break;
    default: out.append("&#39;", 5); break;
  }
}

// The first byte from p on that entity_bytes holds, or end.
inline const char* find_entity_byte(const char* p, const char* end) {
#if defined(__SSE2__)
  // '&' and '\'' differ in bit 0 only, '<' and '>' in bit 1 only.
  const __m128i bit0 = _mm_set1_epi8(0x01);
  const __m128i bit1 = _mm_set1_epi8(0x02);
  const __m128i amp_or_apos = _mm_set1_epi8(0x27);
  const __m128i angle = _mm_set1_epi8(0x3E);
  const __m128i quote = _mm_set1_epi8(0x22);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bit0), amp_or_apos), _mm_cmpeq_epi8(_mm_or_si128(v, bit1), angle)),
        _mm_cmpeq_epi8(v, quote));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !entity_bytes[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace markdown
