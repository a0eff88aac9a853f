// Finding the next of a few bytes, sixteen at a time where the machine allows.
#pragma once

#include <cstddef>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define MARKDOWN_BYTE_SET_SSSE3 1
#endif

namespace markdown {

// The first c from p on, or end. Most searches end soon, so the first bytes
// are looked at inline and only the rest of a long search goes to memchr.
inline const char* find_byte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i vc = _mm_set1_epi8(c);
  for (int block = 0; block < 2 && end - p >= 16; ++block, p += 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), vc));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return found == nullptr ? end : static_cast<const char*>(found);
}

// The first of a, b or c from p on, or end.
inline const char* find_any_of(const char* p, const char* end, char a, char b, char c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

// A set of bytes below 0x80, tested sixteen bytes at a time by splitting each
// byte into its two halves: a byte is in the set when the bits looked up for
// its low half and for its high half meet.
struct ByteSet {
  std::array<bool, 256> member{};
  alignas(16) std::array<unsigned char, 16> by_low{};
  alignas(16) std::array<unsigned char, 16> by_high{};

  constexpr explicit ByteSet(const std::array<unsigned char, 256>& table) {
    for (int high = 0; high < 8; ++high) by_high[static_cast<std::size_t>(high)] = static_cast<unsigned char>(1 << high);
    for (int byte = 0; byte < 128; ++byte) {
      if (table[static_cast<std::size_t>(byte)] == 0) continue;
      member[static_cast<std::size_t>(byte)] = true;
      by_low[static_cast<std::size_t>(byte & 0xF)] |= static_cast<unsigned char>(1 << (byte >> 4));
    }
  }
};

#if MARKDOWN_BYTE_SET_SSSE3
// A bit for each of the sixteen bytes at p that is in the set.
__attribute__((target("ssse3"))) inline unsigned members_ssse3(const char* p, __m128i by_low, __m128i by_high) {
  const __m128i half = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_shuffle_epi8(by_low, _mm_and_si128(v, half));
  const __m128i high = _mm_shuffle_epi8(by_high, _mm_and_si128(_mm_srli_epi16(v, 4), half));
  const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
  return static_cast<unsigned>(_mm_movemask_epi8(none)) ^ 0xFFFFu;
}

__attribute__((target("ssse3"))) inline std::size_t skip_to_member_ssse3(const char* data, std::size_t pos,
                                                                         std::size_t size, const ByteSet& set) {
  const __m128i by_low = _mm_load_si128(reinterpret_cast<const __m128i*>(set.by_low.data()));
  const __m128i by_high = _mm_load_si128(reinterpret_cast<const __m128i*>(set.by_high.data()));
  for (; pos + 16 <= size; pos += 16)
    if (const unsigned mask = members_ssse3(data + pos, by_low, by_high))
      return pos + static_cast<std::size_t>(__builtin_ctz(mask));
  if (pos == size || size < 16) return pos;
  // The last sixteen bytes, less those already passed.
  const unsigned mask = members_ssse3(data + size - 16, by_low, by_high) >> (pos - (size - 16));
  return mask != 0 ? pos + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
}

inline const bool has_ssse3 = __builtin_cpu_supports("ssse3");
#endif

// The first position from pos on whose byte is in the set, or size.
inline std::size_t skip_to_member(const char* data, std::size_t pos, std::size_t size, const ByteSet& set) {
  // Members often stand side by side.
  if (pos < size && set.member[static_cast<unsigned char>(data[pos])]) return pos;
#if MARKDOWN_BYTE_SET_SSSE3
  if (has_ssse3) pos = skip_to_member_ssse3(data, pos, size, set);
#endif
  while (pos < size && !set.member[static_cast<unsigned char>(data[pos])]) ++pos;
  return pos;
}

}  // namespace markdown
