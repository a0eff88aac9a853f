// Byte classes and the fast scans shared by the writers of escaped text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/scan.h"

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

// The bytes of entity_bytes, sixteen at a time.
inline common::scan::Block entity_block(common::scan::Block v) {
  namespace scan = common::scan;
  // '&' and '\'' differ in bit 0 only, '<' and '>' in bit 1 only.
  const scan::Block bit0 = scan::splat(0x01), bit1 = scan::splat(0x02);
  const scan::Block amp_or_apos = scan::splat(0x27), angle = scan::splat(0x3E), quote = scan::splat(0x22);
  return ((v | bit0) == amp_or_apos) | ((v | bit1) == angle) | (v == quote);
}

// One byte as escaped text writes it.
inline void escape_byte(std::string& out, char c) {
  if (entity_bytes[static_cast<unsigned char>(c)])
    append_entity(out, c);
  else
    out.push_back(c);
}

}  // namespace markdown
