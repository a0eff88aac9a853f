/*
 * Escapes text for HTML and site paths for URLs. A table tells in one lookup whether a byte needs
 * an entity, so append_escaped copies the runs between such bytes whole; escaped wraps it for
 * callers that want a new string.
 */
#include "page/escape.h"

#include <array>

namespace page {

namespace {

constexpr auto special = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : std::string_view("&<>\"")) table[c] = true;
  return table;
}();

}  // namespace

void append_escaped(std::string_view text, std::string& out) {
  std::size_t from = 0;
  const std::size_t size = text.size();
  for (std::size_t at = 0;; ++at) {
    while (at < size && !special[static_cast<unsigned char>(text[at])]) ++at;
    if (at == size) break;
    out.append(text, from, at - from);
    switch (text[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += "&quot;"; break;
    }
    from = at + 1;
  }
  // What follows the last special byte, or the whole text when it has none.
  out.append(text, from);
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(text, out);
  return out;
}

std::string url_path(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/' || u == '.' ||
        u == '-' || u == '_' || u == '~') {
      out += c;
    } else {
      out += '%';
      // The high four bits come first: a space, 0x20, becomes %20.
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

}  // namespace page
