// Emphasis, strong, strong emphasis and strikethrough.
#include "markdown/inline.h"

namespace markdown {
namespace {

// Writes the element around the content, or nothing when the content renders
// empty, which refuses the element.
std::size_t wrap(Attempt& a, std::size_t begin, std::size_t end, std::string_view open,
                 std::string_view close, std::size_t consumed) {
  const std::size_t mark = a.out.size();
  a.out.append(open);
  if (!parse_content(a, a.text().substr(begin, end - begin), 1)) {
    a.out.resize(mark);
    return npos;
  }
  a.out.append(close);
  return consumed;
}

}  // namespace

std::size_t try_emphasis(Attempt& a) {
  const char c = a.at(a.pos);
  // No intra-word opening: the delimiter must start the text run or follow a
  // blank, '>' or '('.
  if (a.has_preceding()) {
    const char before = a.preceding();
    if (!is_blank_byte(before) && before != '>' && before != '(') return npos;
  }
  std::size_t run = 0;
  while (run < 4 && a.pos + run < a.size() && a.at(a.pos + run) == c) ++run;
  const std::size_t open_end = a.pos + run;
  if (open_end >= a.size() || is_blank_byte(a.at(open_end))) return npos;
  const std::string_view text = a.text();
  ClosingTarget target{};
  if (!closing_target_of(c, target)) return npos;
  if (run == 1) {
    if (c == '~') return npos;
    const std::size_t q = find_closing(a.region, target, open_end);
    if (q == npos || is_blank_byte(text[q - 1])) return npos;
    if (q + 1 < text.size() && is_alnum(text[q + 1])) return npos;
    return wrap(a, open_end, q, "<em>", "</em>", q + 1);
  }
  if (run == 2) {
    const std::size_t q = find_double_closing(a.region, target, open_end);
    if (q == npos) return npos;
    if (c == '~') return wrap(a, open_end, q, "<del>", "</del>", q + 2);
    return wrap(a, open_end, q, "<strong>", "</strong>", q + 2);
  }
  if (run == 3) {
    if (c == '~') return npos;
    const std::size_t q = find_closing(a.region, target, open_end);
    if (q == npos || is_blank_byte(text[q - 1])) return npos;
    if (q + 2 >= text.size() || text[q + 1] != c || text[q + 2] != c) return npos;
    return wrap(a, open_end, q, "<strong><em>", "</em></strong>", q + 3);
  }
  return npos;
}

}  // namespace markdown
