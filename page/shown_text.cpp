#include "page/shown_text.h"

#include "common/unicode.h"

namespace page {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the character at text[at] when it is one to replace, else 0.
// The text is valid UTF-8 from `at` on.
std::size_t unshown_length(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (at + 1 >= text.size()) return 0;
  const unsigned char c1 = static_cast<unsigned char>(text[at + 1]);
  if (c == 0xC2 && c1 <= 0x9F) return 2;  // C1 controls
  if (c == 0xD8 && c1 == 0x9C) return 2;  // U+061C arabic letter mark
  if (c != 0xE2 || at + 2 >= text.size()) return 0;
  const unsigned char c2 = static_cast<unsigned char>(text[at + 2]);
  if (c1 == 0x80 && (c2 == 0x8E || c2 == 0x8F || (c2 >= 0xAA && c2 <= 0xAE))) return 3;  // U+200E, U+200F, U+202A-E
  if (c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9) return 3;  // U+2066-9 isolates
  return 0;
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t valid = common::valid_utf8_prefix(text);
    std::size_t from = 0;
    for (std::size_t at = 0; at < valid;) {
      const std::size_t bad = unshown_length(text, at);
      if (bad == 0) {
        ++at;
        continue;
      }
      out.append(text, from, at - from);
      out += replacement;
      at += bad;
      from = at;
    }
    out.append(text, from, valid - from);
    text.remove_prefix(valid);
    if (!text.empty()) {  // one invalid byte
      out += replacement;
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace page
