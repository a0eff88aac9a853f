// Code spans: a run of n backticks up to the next n backticks in a row.
#include "markdown/inline.h"

namespace markdown {

std::size_t try_code_span(Attempt& a) {
  Region& region = a.region;
  std::size_t n = 0;
  if (region.backtick_run_pos != npos && region.backtick_run_pos + 1 == a.pos &&
      region.backtick_run_length > 1) {
    n = region.backtick_run_length - 1;  // the rest of the run just tried
  } else {
    while (a.pos + n < a.size() && a.at(a.pos + n) == '`') ++n;
  }
  region.backtick_run_pos = a.pos;
  region.backtick_run_length = n;
  const std::size_t open_end = a.pos + n;
  if (open_end >= a.size()) return npos;
  const std::size_t close = find_backtick_run(region, open_end, n);
  if (close == npos) return npos;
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
