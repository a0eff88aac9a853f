#include "leafpress/block_printers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/large_buffer.h"
#include "common/output.h"
#include "common/scan.h"
#include "common/unicode.h"
#include "markdown/markdown.h"

namespace leafpress {
namespace {

constexpr std::string_view code_open = "<pre class=\"code\">";
constexpr std::string_view code_close = "</pre>\n";
constexpr std::string_view div_close = "</div>\n";

// An entity is four bytes for one, and the steps below store whole blocks of
// input before they know how much of it to keep.
constexpr std::size_t escaped_room(std::size_t bytes) { return 4 * bytes + 64; }

// Writes [p, end) escaped to out, which has escaped_room(end - p) bytes;
// returns the end of what was written. Each block is stored as it is read,
// so that the stretches without "<" and ">", nearly all of code, are copied
// on the way.
char* escape_into(char* out, const char* p, const char* const end) {
  namespace scan = common::scan;
  // "<" (0x3C) and ">" (0x3E) differ only in bit 1: with it set, one value is left to find.
  const scan::Block bit1 = scan::splat(0x02), angle = scan::splat(0x3E);
  const auto is_angle = [=](scan::Block v) { return (v | bit1) == angle; };
  const auto write_entity = [&](std::size_t at) {
    p += at;
    out += at;
    std::memcpy(out, *p == '<' ? "&lt;" : "&gt;", 4);
    out += 4;
    ++p;
  };
  while (end - p >= 64) {
    for (int i = 0; i < 4; ++i) scan::store(out + 16 * i, scan::load(p + 16 * i));
    if (const std::uint64_t bits = scan::mask64(p, is_angle)) {
      write_entity(static_cast<std::size_t>(std::countr_zero(bits)));
    } else {
      p += 64;
      out += 64;
    }
  }
  while (end - p >= 16) {
    const scan::Block v = scan::load(p);
    scan::store(out, v);
    if (const unsigned bits = scan::top_bits(is_angle(v))) {
      write_entity(static_cast<std::size_t>(std::countr_zero(bits)));
    } else {
      p += 16;
      out += 16;
    }
  }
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
  common::give_out(output, out);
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

void print_code_block(std::string_view text, PrintBuffers& buffers, common::Output& output) {
  buffers.code.clear();
  buffers.code.append_escaped(text);
  buffers.code.print(output);
}

}  // namespace leafpress
