// What starts at '<': comments and tags, written escaped as they stand, and
// angle-bracket autolinks.
#include "markdown/inline.h"

namespace markdown {
namespace {

bool is_name_byte(char c) { return is_alnum(c) || c == '.' || c == '+' || c == '-'; }

// An address from x (its '@') up to a '>': address bytes and no second '@'.
std::size_t angle_address_end(std::string_view text, std::size_t x) {
  for (std::size_t i = x + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '>') return i;
    if (!is_alnum(c) && c != '-' && c != '.' && c != '_') return npos;
  }
  return npos;
}

std::size_t write_autolink(Attempt& a, std::size_t end, bool email) {
  std::string storage;
  const std::string_view link = remove_backslashes(a.text().substr(a.pos + 1, end - a.pos - 1), storage);
  a.out.append("<a href=\"");
  if (email) a.out.append("mailto:");
  escape_url(a.out, link);
  a.out.append("\">");
  const std::string_view shown = link.starts_with("mailto:") ? link.substr(7) : link;
  escape_text(a.out, shown);
  a.out.append("</a>");
  return end + 1;
}

std::size_t write_raw(Attempt& a, std::size_t end) {
  escape_text(a.out, a.text().substr(a.pos, end - a.pos));
  return end;
}

// A comment from the '<' at a.pos, or npos. The closing "-->" may share no
// dash with the opening one.
std::size_t try_comment(Attempt& a) {
  const std::string_view text = a.text();
  if (text.size() - a.pos < 6 || text.substr(a.pos, 4) != "<!--") return npos;
  const std::size_t close = seek(a.region, Seek::comment_end, a.pos + 3);
  return close == npos ? npos : write_raw(a, close + 3);
}

// A tag or an angle autolink whose name starts at i, just past the '<' (and a '/').
std::size_t try_tag(Attempt& a, std::size_t i) {
  const std::string_view text = a.text();
  const std::size_t size = text.size();
  const std::size_t open = a.pos;
  while (i < size && is_name_byte(text[i])) ++i;
  if (i < size && text[i] == '@') {
    const std::size_t end = angle_address_end(text, i);
    if (end != npos) return write_autolink(a, end, true);
  }
  if (i < size && text[i] == ':' && i - open > 2) {
    ++i;
    if (i >= size) return npos;
    const std::size_t stop = seek(a.region, Seek::angle_stop, i);
    if (stop == npos) return npos;
    if (text[stop] == '>' && stop > i) return write_autolink(a, stop, false);
    i = stop;
  }
  const std::size_t close = seek(a.region, Seek::close_angle, i);
  if (close == npos) return npos;
  return write_raw(a, close + 1);
}

}  // namespace

std::size_t try_angle(Attempt& a) {
  const std::string_view text = a.text();
  if (text.size() - a.pos < 3) return npos;
  std::size_t i = a.pos + 1;
  if (text[i] == '!') return try_comment(a);
  if (text[i] == '/') ++i;
  return is_alnum(text[i]) ? try_tag(a, i) : npos;
}

}  // namespace markdown
