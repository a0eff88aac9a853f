// Bare autolinks in running text: www. addresses, URLs and e-mail addresses.
// URLs and addresses begin before their trigger byte, in text already written.
#include "markdown/inline.h"

namespace markdown {
namespace {

// NUL belongs to each of these small sets: the trailing punctuation, the
// bytes of an address's local part and the separators of a host.
bool is_trailing_punct(char c) {
  return c == '?' || c == '!' || c == '.' || c == ',' || c == ':' || c == '\0';
}

bool is_address_byte(char c) {
  return is_alnum(c) || c == '.' || c == '+' || c == '-' || c == '_' || c == '\0';
}

bool is_host_separator(char c) { return c == '.' || c == ':' || c == '\0'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = is_alpha(a[i]) ? static_cast<char>(a[i] | 0x20) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The end of a link found from its trigger byte (link[0]), after punctuation
// that most likely ends the sentence is dropped; 0 when nothing is left.
std::size_t trim_end(std::string_view link) {
  std::size_t end = link.size();
  while (end > 0) {
    const char last = link[end - 1];
    if (is_trailing_punct(last)) {
      --end;
    } else if (last == ';' && end >= 2) {
      // "&name;" goes as a whole.
      std::size_t k = end - 2;
      while (k > 0 && is_alpha(link[k])) --k;
      end = k < end - 2 && link[k] == '&' ? k : end - 1;
    } else {
      break;
    }
  }
  if (end == 0) return 0;
  const char close = link[end - 1];
  char open = 0;
  switch (close) {
    case '"': open = '"'; break;
    case '\'': open = '\''; break;
    case ')': open = '('; break;
    case ']': open = '['; break;
    case '}': open = '{'; break;
    default: return end;
  }
  std::size_t opening = 0;
  std::size_t closing = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (link[i] == open) {
      ++opening;
    } else if (link[i] == close) {
      ++closing;
    }
  }
  return opening == closing ? end : end - 1;
}

// From the trigger up to the first whitespace; cut before a '<' as well.
std::size_t extent_end(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && !is_whitespace(text[end]) && text[end] != '<') ++end;
  return end;
}

void write_link(std::string& out, std::string_view prefix, std::string_view link) {
  out.append("<a href=\"");
  out.append(prefix);
  escape_url(out, link);
  out.append("\">");
  escape_text(out, link);
  out.append("</a>");
}

}  // namespace

std::size_t try_www_autolink(Attempt& a) {
  if (a.has_preceding() && !is_punct(a.preceding()) && !is_whitespace(a.preceding())) return npos;
  const std::string_view rest = a.text().substr(a.pos);
  if (rest.size() < 5 || !rest.starts_with("www.")) return npos;
  const std::size_t length = trim_end(rest.substr(0, extent_end(rest, 0)));
  if (length == 0) return npos;
  const std::string_view link = rest.substr(0, length);
  a.out.append("<a href=\"http://");
  escape_url(a.out, link);
  a.out.append("\">");
  escape_text(a.out, link);
  a.out.append("</a>");
  return a.pos + length;
}

std::size_t try_url_autolink(Attempt& a) {
  const std::string_view text = a.text();
  const std::size_t colon = a.pos;
  if (colon + 3 >= text.size() || text[colon + 1] != '/' || text[colon + 2] != '/') return npos;
  std::size_t scheme = 0;
  while (scheme < 6 && colon - scheme > a.run_start && is_alpha(text[colon - scheme - 1])) ++scheme;
  const std::string_view name = text.substr(colon - scheme, scheme);
  if (colon - scheme > a.run_start && is_alpha(text[colon - scheme - 1])) return npos;
  if (!equal_ignoring_case(name, "http") && !equal_ignoring_case(name, "https") &&
      !equal_ignoring_case(name, "ftp"))
    return npos;
  // The host: a letter or digit, then letters, digits, '-' and separators,
  // with at least one separator before the last byte of the region.
  const std::size_t host = colon + 3;
  if (!is_alnum(text[host])) return npos;
  bool separated = false;
  for (std::size_t i = host + 1; i + 1 < text.size(); ++i) {
    if (is_host_separator(text[i])) {
      separated = true;
    } else if (!is_alnum(text[i]) && text[i] != '-') {
      break;
    }
  }
  if (!separated) return npos;
  const std::string_view rest = text.substr(colon);
  const std::size_t length = trim_end(rest.substr(0, extent_end(rest, 0)));
  if (length == 0) return npos;
  a.out.resize(a.out.size() - scheme);
  write_link(a.out, "", text.substr(colon - scheme, scheme + length));
  return colon + length;
}

std::size_t try_email_autolink(Attempt& a) {
  const std::string_view text = a.text();
  const std::size_t at = a.pos;
  std::size_t local = 0;
  while (at - local > a.run_start && is_address_byte(text[at - local - 1])) ++local;
  if (local == 0) return npos;
  std::size_t end = at + 1;
  bool dotted = false;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '@') return npos;  // a second '@'
    if (c == '.' && end + 1 < text.size()) {
      dotted = true;
    } else if (!is_alnum(c) && c != '-' && c != '_') {
      break;
    }
  }
  if (end - at < 2 || !dotted || !is_alpha(text[end - 1])) return npos;
  const std::size_t length = trim_end(text.substr(at, end - at));
  if (length == 0) return npos;
  a.out.resize(a.out.size() - local);
  write_link(a.out, "mailto:", text.substr(at - local, local + length));
  return at + length;
}

}  // namespace markdown
