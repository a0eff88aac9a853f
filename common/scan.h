// Byte scanning for both programs and the renderer: a predicate is written once
// over a block of sixteen bytes, and the scans below run it sixteen or
// sixty-four bytes at a time. Built with COMMON_PORTABLE_SCAN, every block
// operation is a plain loop over the sixteen bytes, so the same scans run
// without vector instructions (the test command builds the suite that way too).
// Header only: the renderer includes it and links nothing of common.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(COMMON_PORTABLE_SCAN)
#define COMMON_SCAN_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#define COMMON_SCAN_SSSE3 1
#include <tmmintrin.h>
#endif
#endif

namespace common::scan {

// Sixteen bytes; as the result of a comparison, each byte is 0xFF or 0.
struct Block {
#if COMMON_SCAN_SSE2
  __m128i v;
#else
  std::array<unsigned char, 16> b;
#endif
};

#if COMMON_SCAN_SSE2
inline Block load(const char* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void store(char* p, Block a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline Block splat(char c) { return {_mm_set1_epi8(c)}; }
inline Block operator==(Block a, Block b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
inline Block operator|(Block a, Block b) { return {_mm_or_si128(a.v, b.v)}; }
inline Block operator&(Block a, Block b) { return {_mm_and_si128(a.v, b.v)}; }
inline Block operator~(Block a) { return {_mm_xor_si128(a.v, _mm_set1_epi8(-1))}; }
// Bytes compared as signed: those from 0x80 up are below every ASCII byte.
inline Block signed_less(Block a, Block b) { return {_mm_cmplt_epi8(a.v, b.v)}; }
// Bit i set when byte i has its top bit set.
inline unsigned top_bits(Block a) { return static_cast<unsigned>(_mm_movemask_epi8(a.v)); }
#else
template <class Op>
Block each(Block a, Block b, Op op) {
  Block r;
  for (std::size_t i = 0; i < 16; ++i) r.b[i] = static_cast<unsigned char>(op(a.b[i], b.b[i]));
  return r;
}
inline Block load(const char* p) {
  Block r;
  std::memcpy(r.b.data(), p, 16);
  return r;
}
inline void store(char* p, Block a) { std::memcpy(p, a.b.data(), 16); }
inline Block splat(char c) {
  Block r;
  r.b.fill(static_cast<unsigned char>(c));
  return r;
}
inline Block operator==(Block a, Block b) {
  return each(a, b, [](unsigned char x, unsigned char y) { return x == y ? 0xFF : 0; });
}
inline Block operator|(Block a, Block b) {
  return each(a, b, [](unsigned char x, unsigned char y) { return x | y; });
}
inline Block operator&(Block a, Block b) {
  return each(a, b, [](unsigned char x, unsigned char y) { return x & y; });
}
inline Block operator~(Block a) {
  return each(a, a, [](unsigned char x, unsigned char) { return ~x & 0xFF; });
}
inline Block signed_less(Block a, Block b) {
  return each(a, b, [](unsigned char x, unsigned char y) {
    return static_cast<signed char>(x) < static_cast<signed char>(y) ? 0xFF : 0;
  });
}
inline unsigned top_bits(Block a) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < 16; ++i) bits |= static_cast<unsigned>(a.b[i] >> 7) << i;
  return bits;
}
#endif

// The bits set in a mask. The baseline x86-64 has no instruction for it,
// and std::popcount calls out; this is a few shifts and a multiply.
inline int count_ones(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// Bit i set when byte i of the 64 bytes at p matches the predicate (a
// function from Block to a comparison result).
template <class Pred>
[[gnu::always_inline]] inline std::uint64_t mask64(const char* p, Pred pred) {
  const Block m0 = pred(load(p)), m1 = pred(load(p + 16)), m2 = pred(load(p + 32)), m3 = pred(load(p + 48));
  // Most blocks match nowhere: one test for all four.
  if (top_bits((m0 | m1) | (m2 | m3)) == 0) return 0;
  return std::uint64_t{top_bits(m0)} | std::uint64_t{top_bits(m1)} << 16 | std::uint64_t{top_bits(m2)} << 32 |
         std::uint64_t{top_bits(m3)} << 48;
}

// The same for the n < 64 bytes at p; bits from n up are clear.
template <class Pred>
std::uint64_t mask64_tail(const char* p, std::size_t n, Pred pred) {
  char tail[64] = {};
  std::memcpy(tail, p, n);
  return mask64(tail, pred) & ((std::uint64_t{1} << n) - 1);
}

// The same for the up to 64 bytes from p before end, in a range that starts
// at begin; bits from end on are clear. A range of 64 bytes or more reads its
// last 64 whole rather than copying its tail.
template <class Pred>
[[gnu::always_inline]] inline std::uint64_t mask64_in(const char* begin, const char* p, const char* end, Pred pred) {
  const auto left = static_cast<std::size_t>(end - p);
  if (left >= 64) return mask64(p, pred);
  if (left == 0) return 0;
  if (end - begin >= 64) return mask64(end - 64, pred) >> (64 - left);
  return mask64_tail(p, left, pred);
}

// The first byte from p on that matches, or end. Matches are expected often:
// sixteen bytes at a time.
template <class Pred>
[[gnu::always_inline]] inline const char* find_first(const char* p, const char* const end, Pred pred) {
  const char* const start = p;
  for (; end - p >= 16; p += 16)
    if (const unsigned bits = top_bits(pred(load(p)))) return p + std::countr_zero(bits);
  if (p == end) return end;
  const auto n = static_cast<unsigned>(end - p);
  unsigned bits;
  if (end - start >= 16) {
    // The last sixteen bytes, less those already passed.
    bits = top_bits(pred(load(end - 16))) >> (16 - n);
  } else {
    char tail[16] = {};
    for (unsigned i = 0; i < n; ++i) tail[i] = p[i];
    bits = top_bits(pred(load(tail))) & ((1u << n) - 1);
  }
  return bits == 0 ? end : p + std::countr_zero(bits);
}

// The same for a predicate that comes with is_member, a test of one byte (as
// unsigned char) for the same bytes: a range shorter than a block is looked
// at byte by byte instead of being copied out.
template <class Pred, class Member>
[[gnu::always_inline]] inline const char* find_first(const char* p, const char* const end, Pred pred,
                                                     Member is_member) {
  if (end - p >= 16) return find_first(p, end, pred);
  while (p != end && !is_member(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The same where matches are rare: sixty-four bytes at a time.
template <class Pred>
const char* find_first_rare(const char* p, const char* const end, Pred pred) {
  for (; end - p >= 64; p += 64)
    if (const std::uint64_t bits = mask64(p, pred)) return p + std::countr_zero(bits);
  return find_first(p, end, pred);
}

// Calls f with each byte from p to end that matches, in order. is_member
// tests one byte (as unsigned char) for the bytes pred matches: a range
// shorter than a block is looked at byte by byte instead of being copied out.
template <class Pred, class Member, class F>
[[gnu::always_inline]] inline void for_each_match(const char* p, const char* const end, Pred pred, Member is_member,
                                                  F f) {
  if (end - p < 16) {
    for (; p != end; ++p)
      if (is_member(static_cast<unsigned char>(*p))) f(p);
    return;
  }
  // Every match of a block is taken from one mask.
  for (; end - p > 64; p += 64)
    for (std::uint64_t bits = mask64(p, pred); bits != 0; bits &= bits - 1) f(p + std::countr_zero(bits));
  for (; end - p > 16; p += 16)
    for (unsigned bits = top_bits(pred(load(p))); bits != 0; bits &= bits - 1) f(p + std::countr_zero(bits));
  // The last sixteen bytes, less those already passed.
  for (unsigned bits = top_bits(pred(load(end - 16))) >> (16 - (end - p)); bits != 0; bits &= bits - 1)
    f(p + std::countr_zero(bits));
}

// One past the last byte before p, and at or after begin, that matches; begin
// when none does.
template <class Pred>
const char* find_last_before(const char* const begin, const char* p, Pred pred) {
  for (; p - begin >= 16; p -= 16)
    if (const unsigned bits = top_bits(pred(load(p - 16)))) return p - 16 + (32 - std::countl_zero(bits));
  const std::size_t n = static_cast<std::size_t>(p - begin);
  if (n == 0) return begin;
  const std::uint64_t bits = mask64_tail(begin, n, pred);
  return bits == 0 ? begin : begin + (64 - std::countl_zero(bits));
}

// The first c from p on, or end. Most searches end soon, so the first bytes
// are looked at here and only the rest of a long search goes to memchr.
inline const char* find_byte(const char* p, const char* const end, char c) {
  const Block wanted = splat(c);
  for (int block = 0; block < 2 && end - p >= 16; ++block, p += 16)
    if (const unsigned bits = top_bits(load(p) == wanted)) return p + std::countr_zero(bits);
  const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return found == nullptr ? end : static_cast<const char*>(found);
}

// The first of a, b or c from p on, or end.
inline const char* find_any_of(const char* p, const char* const end, char a, char b, char c) {
  const Block va = splat(a), vb = splat(b), vc = splat(c);
  return find_first(p, end, [=](Block v) { return (v == va) | (v == vb) | (v == vc); });
}

// A set of bytes below 0x80, tested sixteen at a time by splitting each byte
// into its two halves: a byte is in the set when the bits looked up for its
// low half and for its high half meet.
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

// Where the members of a set stand in a text, found forward from any
// position: the bits of sixty-four bytes are taken at once, so that members
// close together cost a shift each rather than a search each.
struct MemberBits {
  const ByteSet* set = nullptr;  // the set bits were taken for
  std::size_t base = 0;          // bit i stands for the byte at base + i
  std::uint64_t bits = 0;        // bits from the end of the text on are clear
};

// From pos on, the first sixty-four bytes with a member: their bits into
// bits, their start returned (with bits 0 when there is none).
inline std::size_t next_member_bits_scalar(const char* data, std::size_t pos, std::size_t size, const ByteSet& set,
                                           std::uint64_t& bits) {
  for (; pos < size; pos += 64) {
    const std::size_t n = size - pos < 64 ? size - pos : 64;
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < n; ++i)
      found |= std::uint64_t{set.member[static_cast<unsigned char>(data[pos + i])]} << i;
    if (found != 0) {
      bits = found;
      return pos;
    }
  }
  bits = 0;
  return pos;
}

#if COMMON_SCAN_SSSE3
// The halves are looked up with a byte shuffle, which the baseline x86-64
// lacks: it is used where the processor has it.
__attribute__((target("ssse3"))) inline std::uint64_t members_ssse3(const char* p, __m128i by_low, __m128i by_high) {
  const __m128i half = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_shuffle_epi8(by_low, _mm_and_si128(v, half));
  const __m128i high = _mm_shuffle_epi8(by_high, _mm_and_si128(_mm_srli_epi16(v, 4), half));
  const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
  return static_cast<unsigned>(_mm_movemask_epi8(none)) ^ 0xFFFFu;
}

// The same for a text of sixteen bytes or more.
__attribute__((target("ssse3"))) inline std::size_t next_member_bits_ssse3(const char* data, std::size_t pos,
                                                                           std::size_t size, const ByteSet& set,
                                                                           std::uint64_t& bits) {
  const __m128i by_low = _mm_load_si128(reinterpret_cast<const __m128i*>(set.by_low.data()));
  const __m128i by_high = _mm_load_si128(reinterpret_cast<const __m128i*>(set.by_high.data()));
  for (; pos + 64 <= size; pos += 64) {
    const std::uint64_t found = members_ssse3(data + pos, by_low, by_high) |
                                members_ssse3(data + pos + 16, by_low, by_high) << 16 |
                                members_ssse3(data + pos + 32, by_low, by_high) << 32 |
                                members_ssse3(data + pos + 48, by_low, by_high) << 48;
    if (found != 0) {
      bits = found;
      return pos;
    }
  }
  std::uint64_t found = 0;
  std::size_t at = pos;
  for (; at + 16 <= size; at += 16) found |= members_ssse3(data + at, by_low, by_high) << (at - pos);
  // The last sixteen bytes, less those already taken.
  if (at < size) found |= members_ssse3(data + size - 16, by_low, by_high) >> (at - (size - 16)) << (at - pos);
  bits = found;
  return pos;
}

inline const bool has_ssse3 = __builtin_cpu_supports("ssse3");
#endif

// The first position from pos on whose byte is in the set, or size.
inline std::size_t next_member(MemberBits& m, const char* data, std::size_t pos, std::size_t size, const ByteSet& set) {
  if (pos >= size) return size;
  // Members often stand side by side.
  if (set.member[static_cast<unsigned char>(data[pos])]) return pos;
  if (m.set == &set && pos - m.base < 64) {
    if (const std::uint64_t rest = m.bits >> (pos - m.base)) return pos + static_cast<std::size_t>(std::countr_zero(rest));
    pos = m.base + 64;
    if (pos >= size) return size;
  }
  m.set = &set;
#if COMMON_SCAN_SSSE3
  if (has_ssse3 && size >= 16)
    m.base = next_member_bits_ssse3(data, pos, size, set, m.bits);
  else
#endif
    m.base = next_member_bits_scalar(data, pos, size, set, m.bits);
  return m.bits == 0 ? size : m.base + static_cast<std::size_t>(std::countr_zero(m.bits));
}

}  // namespace common::scan
