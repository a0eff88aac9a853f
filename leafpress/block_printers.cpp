#include "leafpress/block_printers.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/output.h"
#include "common/unicode.h"
#include "markdown/markdown.h"

namespace leafpress {

bool print_doc_block(std::string_view text, bool module, PrintBuffers& buffers) {
  // A fresh render per block: references and footnotes resolve within it.
  buffers.html.clear();
  markdown::render(common::trim_trailing_white_space(text), buffers.html);
  return write_doc_fragment(buffers.html, module, buffers);
}

bool write_doc_fragment(std::string_view html, bool module, PrintBuffers& buffers) {
  if (!common::is_valid_utf8(html)) return false;
  std::string& out = buffers.fragment;
  out.clear();
  out += "<div class=\"";
  out += module ? module_doc_class : doc_class;
  out += "\">";
  out += html;
  out += "</div>\n";
  common::write_out(out);
  return true;
}

void print_code_block(std::string_view text, PrintBuffers& buffers) {
  std::string& out = buffers.fragment;
  out.clear();
  out += "<pre class=\"code\">";
  append_escaped_code(common::trim_trailing_white_space(text), out);
  out += "</pre>\n";
  common::write_out(out);
}

namespace {

constexpr std::uint64_t every_byte(unsigned char b) { return 0x0101010101010101ULL * b; }

// The high bit of each byte that is "<" (0x3C) or ">" (0x3E), and no other:
// the two differ only in bit 1, so setting that bit leaves one value to find.
std::uint64_t angle_bracket_bits(std::uint64_t word) {
  const std::uint64_t x = (word | every_byte(0x02)) ^ every_byte(0x3E);  // 0 where found
  const std::uint64_t low7 = every_byte(0x7F);
  return ~(((x & low7) + low7) | x | low7);
}

std::uint64_t load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The first "<" or ">" from p on, or end.
const char* next_angle_bracket(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8)
      if (const std::uint64_t bits = angle_bracket_bits(load(p))) return p + std::countr_zero(bits) / 8;
  }
  while (p != end && *p != '<' && *p != '>') ++p;
  return p;
}

}  // namespace

void append_escaped_code(std::string_view text, std::string& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // One pass: the runs between entities are copied whole; an entity is longer
  // than its character, hence the room to spare.
  out.reserve(out.size() + text.size() + text.size() / 16 + 16);
  for (;;) {
    const char* hit = next_angle_bracket(p, end);
    out.append(p, static_cast<std::size_t>(hit - p));
    if (hit == end) return;
    out += *hit == '<' ? "&lt;" : "&gt;";
    p = hit + 1;
  }
}

}  // namespace leafpress
