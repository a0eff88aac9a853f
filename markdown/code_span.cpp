// Code spans: a run of n backticks up to the next n backticks in a row.
#include "markdown/inline.h"

namespace markdown {

std::size_t try_code_span(Attempt& a) {
  Region& region = a.region;
  std::size_t n = 0;
  const std::size_t close = code_span_close(region, a.pos, n);
  if (close == npos) return npos;
  const std::size_t open_end = a.pos + n;
  std::size_t begin = open_end;
  std::size_t end = close;
  while (begin < end && a.at(begin) == ' ') ++begin;
  while (end > begin && a.at(end - 1) == ' ') --end;
  a.out.append("<code>");
  escape_text(a.out, a.text().substr(begin, end - begin));
  a.out.append("</code>");
  return close + n;
}

}  // namespace markdown
