// Superscript: ^word, up to the next blank, and ^(several words).
#include "markdown/inline.h"

namespace markdown {

std::size_t try_superscript(Attempt& a) {
  const std::size_t after = a.pos + 1;
  if (after >= a.size()) return npos;
  std::size_t begin = after;
  std::size_t end = after;
  std::size_t consumed = after;
  if (a.at(after) == '(') {
    if (after + 1 < a.size() && a.at(after + 1) == ')') return after + 2;
    // An unclosed "^(" stays literal text.
    const std::size_t close = find_closing(a.region, ClosingTarget::close_paren, after + 1);
    if (close == npos) return npos;
    begin = after + 1;
    end = close;
    consumed = close + 1;
  } else {
    while (end < a.size() && !is_blank_byte(a.at(end))) ++end;
    if (end == begin) return npos;
    consumed = end;
  }
  // An empty superscript writes nothing but still consumes its source.
  const std::size_t mark = a.out.size();
  a.out.append("<sup>");
  if (parse_content(a, a.text().substr(begin, end - begin), 1)) {
    a.out.append("</sup>");
  } else {
    a.out.resize(mark);
  }
  return consumed;
}

}  // namespace markdown
