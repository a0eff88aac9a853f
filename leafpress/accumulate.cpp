#include "leafpress/accumulate.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/unicode.h"

namespace leafpress {
namespace {

// Bit i is set when p[i] is "\n", for the 64 bytes from p.
[[gnu::always_inline]] inline std::uint64_t newline_bits(const char* p) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  const auto* v = reinterpret_cast<const __m128i*>(p);
  const auto bits = [&](int i) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + i), nl)))};
  };
  return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{p[i] == '\n'} << i;
  return bits;
#endif
}

// The "\n"s of a text that ends with one, in order. Lines are short, so they
// are found 64 bytes at a time rather than searched for one by one.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text) : base_(text.data()), size_(text.size()) {
    if (size_ > 0) bits_ = load(0);
  }

  // Goes on from pos: the next "\n" found is the first at or after it.
  void seek(const char* pos) {
    const std::size_t offset = static_cast<std::size_t>(pos - base_);
    at_ = offset / 64 * 64;
    bits_ = load(at_) & (~std::uint64_t{0} << (offset - at_));
  }

  // The next "\n"; there must be one left.
  const char* next() {
    while (bits_ == 0) {
      at_ += 64;
      bits_ = load(at_);
    }
    const int i = std::countr_zero(bits_);
    bits_ &= bits_ - 1;
    return base_ + at_ + i;
  }

 private:
  std::uint64_t load(std::size_t at) const {
    if (size_ - at >= 64) return newline_bits(base_ + at);
    char tail[64] = {};
    std::memcpy(tail, base_ + at, size_ - at);
    return newline_bits(tail);
  }

  const char* base_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::uint64_t bits_ = 0;
};

// Bit i is set when p[i] could make a line other than plain code ending in
// "\n" alone: "/" (a marker), a control character other than "\n" ("\r",
// tabs), or anything from 0x7F up (other whitespace), for the 64 bytes from p.
// In a stretch without any, every line is code, whatever its indentation.
[[gnu::always_inline]] inline std::uint64_t unplain_bits(const char* p) {
#if defined(__SSE2__)
  const __m128i below_space = _mm_set1_epi8(' ');
  const __m128i nl = _mm_set1_epi8('\n');
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i slash = _mm_set1_epi8('/');
  const auto* v = reinterpret_cast<const __m128i*>(p);
  const auto lane = [&](int i) {
    const __m128i b = _mm_loadu_si128(v + i);
    // Signed: bytes from 0x80 up count as below the space too.
    const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(b, nl), _mm_cmplt_epi8(b, below_space));
    return _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, del), _mm_cmpeq_epi8(b, slash)));
  };
  const __m128i l0 = lane(0), l1 = lane(1), l2 = lane(2), l3 = lane(3);
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(l0, l1), _mm_or_si128(l2, l3))) == 0) return 0;
  const auto bits = [](__m128i l) { return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(l))}; };
  return bits(l0) | bits(l1) << 16 | bits(l2) << 32 | bits(l3) << 48;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    bits |= std::uint64_t{(c < ' ' && c != '\n') || c >= 0x7F || c == '/'} << i;
  }
  return bits;
#endif
}

// The first byte from p on that unplain_bits would flag, or end when there
// is none.
const char* next_unplain(const char* p, const char* const end) {
  for (; end - p >= 64; p += 64)
    if (const std::uint64_t bits = unplain_bits(p)) return p + std::countr_zero(bits);
  if (p == end) return end;
  char tail[64];
  std::memset(tail, 'x', sizeof tail);
  std::memcpy(tail, p, static_cast<std::size_t>(end - p));
  const std::uint64_t bits = unplain_bits(tail);
  return bits == 0 ? end : p + std::countr_zero(bits);
}

// The start of the line that holds at, given that a line starts at from.
const char* line_start(const char* const from, const char* at) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  for (; at - from >= 16; at -= 16) {
    const unsigned bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 16)), nl)));
    if (bits != 0) return at - 16 + (32 - std::countl_zero(bits));
  }
#endif
  while (at != from && at[-1] != '\n') --at;
  return at;
}

// classify for the lines nearly all input is made of: spaces and tabs, then
// printable ASCII or nothing. The line is [p, stop), and the input it is
// part of goes on to end. A code line adds itself whole; for a documentation
// line, text and module are set: its text runs from text to stop. Unsure for
// any other line, which is left to classify.
enum class Plain { Code, Doc, Unsure };

Plain classify_plain(const char* const p, const char* const stop, const char* const end, const char*& text,
                     bool& module) {
  // Sixteen bytes at a time while the input lasts: the bytes after the line
  // ("\r", "\n") are not spaces, so the count never runs past it.
  const char* q = p;
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  for (; end - q >= 16; q += 16) {
    const unsigned space_bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), spaces)));
    if (space_bits != 0xFFFF) {
      q += std::countr_one(space_bits);
      break;
    }
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - q >= 8; q += 8) {
      std::uint64_t word;
      std::memcpy(&word, q, 8);
      if (const std::uint64_t other = word ^ 0x2020202020202020ULL) {
        q += std::countr_zero(other) / 8;
        break;
      }
    }
  }
#endif
  while (q != stop && (*q == ' ' || *q == '\t')) ++q;
  if (q == stop) return Plain::Code;
  const unsigned char c = static_cast<unsigned char>(*q);
  if (c == '/') {
    if (stop - q < 3 || q[1] != '/' || (q[2] != '/' && q[2] != '!')) return Plain::Code;
    text = q + (stop - q > 3 && q[3] == ' ' ? 4 : 3);
    module = q == p && q[2] == '!';
    return Plain::Doc;
  }
  return c > ' ' && c < 0x7F ? Plain::Code : Plain::Unsure;
}

bool print_block(Accumulator& acc, bool module, common::Output& output) {
  bool printed = true;
  if (acc.prev_kind == LineKind::Code) {
    acc.buffers.code.print(output);
  } else {
    // Documentation with text is rendered where it was gathered.
    printed = acc.block_has_text ? print_owned_doc_block(acc.doc_text, module, acc.buffers, output)
                                 : print_doc_block(acc.buffers.code.text(), module, acc.buffers, output);
    acc.buffers.code.clear();
    acc.doc_text.clear();
  }
  acc.block_has_text = false;
  return printed;
}

bool take_line(Accumulator& acc, const ClassifiedLine& line, common::Output& output) {
  // A block of whitespace only never stands alone: it opens the next block.
  if (acc.block_has_text && line.kind != acc.prev_kind && !print_block(acc, acc.prev_module, output)) return false;
  if (!acc.block_has_text && !common::is_all_white_space(line.text)) {
    acc.block_has_text = true;
    if (line.kind == LineKind::Doc) {
      acc.doc_text.assign(acc.buffers.code.text());
      acc.buffers.code.clear();
    }
  }
  if (acc.block_has_text && line.kind == LineKind::Doc) {
    acc.doc_text += line.text;
    acc.doc_text += '\n';
  } else {
    acc.buffers.code.append_escaped_line(line.text);
  }
  acc.prev_kind = line.kind;
  acc.prev_module = line.module;
  return true;
}

}  // namespace

bool add_line(Accumulator& acc, std::string_view line, common::Output& output) {
  return take_line(acc, classify(line), output);
}

bool add_lines(Accumulator& acc, std::string_view lines, common::Output& output) {
  std::string_view last;  // a last line of input without "\n"
  if (!lines.empty() && lines.back() != '\n') {
    const std::size_t cut = lines.rfind('\n') + 1;  // 0 when there is none
    last = lines.substr(cut);
    lines = lines.substr(0, cut);
  }
  CodeFragment& code = acc.buffers.code;
  LineEnds ends(lines);
  const char* p = lines.data();
  const char* const end = p + lines.size();
  // While the block is code with text, its lines stand in the input exactly
  // as the block holds them, line ends included: they are escaped a run at a
  // time. The run is always taken in before returning, as the input may move.
  const char* run = nullptr;
  // Within a run, the lines before the next byte next_unplain finds are all
  // code and are passed over without being looked at one by one; the search
  // is made again once the line of that byte is done.
  const char* search_from = p;
  while (p != end) {
    if (run != nullptr && p >= search_from) {
      const char* const unplain = next_unplain(p, end);
      if (unplain == end) {
        p = end;
        break;
      }
      search_from = unplain + 1;
      if (const char* const start = line_start(p, unplain); start != p) {
        p = start;
        ends.seek(p);
      }
    }
    const char* const nl = ends.next();
    const char* const stop = nl != p && nl[-1] == '\r' ? nl - 1 : nl;
    const char* text = p;
    bool module = false;
    LineKind kind = LineKind::Code;
    switch (classify_plain(p, stop, end, text, module)) {
      case Plain::Code:
        break;
      case Plain::Doc:
        kind = LineKind::Doc;
        break;
      case Plain::Unsure: {
        const ClassifiedLine line = classify({p, static_cast<std::size_t>(stop - p)});
        kind = line.kind;
        text = line.text.data();
        module = line.module;
        break;
      }
    }
    if (run != nullptr) {
      if (kind == LineKind::Code) {
        if (stop != nl) {  // the "\r" is not the block's: the run ends before it
          code.append_escaped_line({run, static_cast<std::size_t>(stop - run)});
          run = nl + 1;
        }
        p = nl + 1;
        continue;
      }
      code.append_escaped({run, static_cast<std::size_t>(p - run)});
      run = nullptr;
    } else if (kind == LineKind::Doc && acc.prev_kind == LineKind::Doc && acc.block_has_text) {
      // The text and the "\n" after it in one piece, unless a "\r" stands between.
      if (stop == nl) {
        acc.doc_text.append(text, static_cast<std::size_t>(nl + 1 - text));
      } else {
        acc.doc_text.append(text, static_cast<std::size_t>(stop - text));
        acc.doc_text += '\n';
      }
      acc.prev_module = module;
      p = nl + 1;
      continue;
    }
    if (!take_line(acc, {kind, std::string_view(text, static_cast<std::size_t>(stop - text)), module}, output))
      return false;
    if (acc.block_has_text && acc.prev_kind == LineKind::Code) run = nl + 1;
    p = nl + 1;
  }
  if (run != nullptr) code.append_escaped({run, static_cast<std::size_t>(end - run)});
  return last.empty() || take_line(acc, classify(last), output);
}

bool end_of_input(Accumulator& acc, common::Output& output) { return print_block(acc, false, output); }

std::string_view block_text(const Accumulator& acc) {
  if (acc.block_has_text && acc.prev_kind == LineKind::Doc) return acc.doc_text;
  return acc.buffers.code.text();
}

}  // namespace leafpress
