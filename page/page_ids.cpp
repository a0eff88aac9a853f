#include "page/page_ids.h"

#include "common/unicode.h"

namespace page {
namespace {

// Bytes beyond ASCII are kept: a heading or a name may be in any script,
// and an id may hold any character but space.
bool id_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c >= 0x80;
}

}  // namespace

PageIds page_ids_with_fixed() {
  PageIds ids;
  for (const std::string_view id : fixed_ids) ids.taken.emplace(id);
  return ids;
}

std::string unique_id(PageIds& ids, std::string_view base, unsigned first_suffix) {
  std::string clean;
  // A byte of no whole character is a "-" too: the page made valid UTF-8
  // would turn two such ids into one.
  for (std::string_view rest = base; !rest.empty();) {
    const std::size_t valid = common::valid_utf8_prefix(rest);
    for (const char c : rest.substr(0, valid)) clean += id_char(static_cast<unsigned char>(c)) ? c : '-';
    if (valid == rest.size()) break;
    clean += '-';
    rest.remove_prefix(valid + 1);
  }
  // An id must not be empty, and one that starts with a digit would need
  // escaping in a CSS selector.
  if (clean.empty() || (clean[0] >= '0' && clean[0] <= '9') || clean[0] == '-' || clean[0] == '.') {
    clean.insert(0, "id-");
  }
  if (ids.taken.insert(clean).second) return clean;
  unsigned& next = ids.next_suffix.try_emplace(clean, first_suffix).first->second;
  for (;; ++next) {
    std::string candidate = clean + '-' + std::to_string(next);
    if (ids.taken.insert(candidate).second) {
      ++next;
      return candidate;
    }
  }
}

std::string slug(std::string_view text) {
  // rustdoc's: letters and digits (lower case), "-" and "_" kept, each ASCII
  // space a "-", anything else left out; letters beyond ASCII kept as they are.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-' || u >= 0x80) {
      out += c;
    } else if (u >= 'A' && u <= 'Z') {
      out += static_cast<char>(u - 'A' + 'a');
    } else if (u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f') {
      out += '-';
    }
  }
  return out.empty() ? "heading" : out;
}

}  // namespace page
