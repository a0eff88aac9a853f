#include "page/escape.h"

#include <cstring>

namespace page {

void append_escaped(std::string_view text, std::string& out) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find_first_of("&<>\"", from);
    if (at == std::string_view::npos) break;
    out.append(text, from, at - from);
    switch (text[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += "&quot;"; break;
    }
    from = at + 1;
  }
  out.append(text, from);
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(text, out);
  return out;
}

}  // namespace page
