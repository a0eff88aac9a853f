#include "leafpress/block_printers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/large_buffer.h"
#include "common/output.h"
#include "common/unicode.h"
#include "markdown/markdown.h"

namespace leafpress {
namespace {

constexpr std::string_view code_open = "<pre class=\"code\">";
constexpr std::string_view code_close = "</pre>\n";
constexpr std::string_view div_close = "</div>\n";

// An entity is four bytes for one, and the steps below store whole blocks of
// input before they know how much of it to keep.
constexpr std::size_t escaped_room(std::size_t bytes) { return 4 * bytes + 16; }

// Writes [p, end) escaped to out, which has escaped_room(end - p) bytes;
// returns the end of what was written.
char* escape_into(char* out, const char* p, const char* const end) {
#if defined(__SSE2__)
  // "<" (0x3C) and ">" (0x3E) differ only in bit 1: with it set, one value is left to find.
  const __m128i bit1 = _mm_set1_epi8(0x02);
  const __m128i angle = _mm_set1_epi8(0x3E);
  const auto hits_in = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_or_si128(v, bit1), angle); };
  const auto bits = [](__m128i hits) { return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))}; };
  // Most stretches of code hold neither: 64 bytes go with one test.
  while (end - p >= 64) {
    const auto* in = reinterpret_cast<const __m128i*>(p);
    auto* to = reinterpret_cast<__m128i*>(out);
    const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
    const __m128i v2 = _mm_loadu_si128(in + 2), v3 = _mm_loadu_si128(in + 3);
    _mm_storeu_si128(to, v0);
    _mm_storeu_si128(to + 1, v1);
    _mm_storeu_si128(to + 2, v2);
    _mm_storeu_si128(to + 3, v3);
    const __m128i h0 = hits_in(v0), h1 = hits_in(v1), h2 = hits_in(v2), h3 = hits_in(v3);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) {
      p += 64;
      out += 64;
      continue;
    }
    const int at = std::countr_zero(bits(h0) | bits(h1) << 16 | bits(h2) << 32 | bits(h3) << 48);
    p += at;
    out += at;
    std::memcpy(out, *p == '<' ? "&lt;" : "&gt;", 4);
    out += 4;
    ++p;
  }
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bit1), angle));
    if (hits == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int at = __builtin_ctz(static_cast<unsigned>(hits));
    p += at;
    out += at;
    std::memcpy(out, *p == '<' ? "&lt;" : "&gt;", 4);
    out += 4;
    ++p;
  }
#endif
  for (; p != end; ++p) {
    if (*p == '<' || *p == '>') {
      std::memcpy(out, *p == '<' ? "&lt;" : "&gt;", 4);
      out += 4;
    } else {
      *out++ = *p;
    }
  }
  return out;
}

// Long texts go in slices, so that the room asked for stays near what is used.
constexpr std::size_t slice = 4096;

}  // namespace

CodeFragment::CodeFragment() {
  static_assert(code_open.size() == open_tag_size);
  std::memcpy(room(open_tag_size), code_open.data(), open_tag_size);
  size_ = open_tag_size;
}

char* CodeFragment::room(std::size_t bytes) {
  if (capacity_ - size_ < bytes) {
    const std::size_t capacity = std::max({capacity_ * 2, size_ + bytes, std::size_t{256}});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    common::advise_huge_pages(grown.get(), capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void CodeFragment::append_escaped(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const std::size_t n = std::min(static_cast<std::size_t>(end - p), slice);
    char* const out = room(escaped_room(n));
    size_ = static_cast<std::size_t>(escape_into(out, p, p + n) - data_.get());
    p += n;
  }
}

void CodeFragment::append_escaped_line(std::string_view text) {
  if (text.size() > slice) {
    append_escaped(text);
    *room(1) = '\n';
    ++size_;
    return;
  }
  char* const out = room(escaped_room(text.size()) + 1);
  char* const stop = escape_into(out, text.data(), text.data() + text.size());
  *stop = '\n';
  size_ = static_cast<std::size_t>(stop + 1 - data_.get());
}

void CodeFragment::print(common::Output& output) {
  size_ = open_tag_size + common::trim_trailing_white_space(text()).size();
  std::memcpy(room(code_close.size()), code_close.data(), code_close.size());
  size_ += code_close.size();
  common::write_out(output, std::string_view(data_.get(), size_));
  clear();
}

namespace {

// Starts the fragment with the opening tag; returns where the HTML goes.
std::size_t open_doc_fragment(bool module, std::string& out) {
  out.clear();
  out += "<div class=\"";
  out += module ? module_doc_class : doc_class;
  out += "\">";
  return out.size();
}

// Closes and writes the fragment; false, and nothing written, when the HTML
// from html_start on is not valid UTF-8.
bool close_doc_fragment(std::string& out, std::size_t html_start, common::Output& output) {
  if (!common::is_valid_utf8(std::string_view(out).substr(html_start))) return false;
  out += div_close;
  common::write_out(output, out);
  return true;
}

}  // namespace

bool print_doc_block(std::string_view text, bool module, PrintBuffers& buffers, common::Output& output) {
  std::string& out = buffers.fragment;
  const std::size_t html_start = open_doc_fragment(module, out);
  // A fresh render per block: references and footnotes resolve within it.
  markdown::render(common::trim_trailing_white_space(text), out);
  return close_doc_fragment(out, html_start, output);
}

bool print_owned_doc_block(common::GrowableText& text, bool module, PrintBuffers& buffers,
                           common::Output& output) {
  const std::size_t size = common::trim_trailing_white_space(text).size();
  text.reserve(size + size / 8 + 64);  // room for the renderer to work in: tabs widen
  std::string& out = buffers.fragment;
  const std::size_t html_start = open_doc_fragment(module, out);
  markdown::render_in_place({text.data(), text.capacity()}, size, out);
  text.clear();
  return close_doc_fragment(out, html_start, output);
}

bool write_doc_fragment(std::string_view html, bool module, PrintBuffers& buffers, common::Output& output) {
  if (!common::is_valid_utf8(html)) return false;
  std::string& out = buffers.fragment;
  out.clear();
  out += "<div class=\"";
  out += module ? module_doc_class : doc_class;
  out += "\">";
  out += html;
  out += div_close;
  common::write_out(output, out);
  return true;
}

void print_code_block(std::string_view text, PrintBuffers& buffers, common::Output& output) {
  buffers.code.clear();
  buffers.code.append_escaped(text);
  buffers.code.print(output);
}

void append_escaped_code(std::string_view text, std::string& out) {
  const std::size_t kept = out.size();
  out.resize(kept + escaped_room(text.size()));
  char* const stop = escape_into(out.data() + kept, text.data(), text.data() + text.size());
  out.resize(static_cast<std::size_t>(stop - out.data()));
}

}  // namespace leafpress
