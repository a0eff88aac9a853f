/*
 * Renders the input as Markdown several times and checks the results against each other and
 * against rules that need no expected output: a final line feed, valid UTF-8 kept valid, and
 * well-formed elements. The first broken rule comes back as a message, and an empty string means
 * none was found. The element check runs last and scans the HTML once, with a stack of the names
 * still open.
 */
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/unicode.h"
#include "fuzz/checks.h"
#include "markdown/markdown.h"

namespace fuzz_checks {
namespace {

// Every element the renderer writes. Raw HTML in the input is shown escaped,
// so any other "<" in the output is the input's own markup leaking through.
constexpr std::string_view element_names[] = {
    "a",  "blockquote", "br", "code", "del",    "div", "em",    "h1",    "h2", "h3",
    "h4", "h5",         "h6", "hr",   "img",    "li",  "ol",    "p",     "pre", "strong",
    "sup", "table",     "tbody", "td", "th",    "thead", "tr",  "ul",
};
// These names must stand in element_names too, since that lookup comes first.
constexpr std::string_view void_names[] = {"br", "hr", "img"};

// Capitals are left out, so "<P>" yields an empty name and is reported as unknown.
bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string shown(std::string_view text, std::size_t at) {
  const std::size_t from = at < 20 ? 0 : at - 20;
  return "at byte " + std::to_string(at) + " near \"" + std::string(text.substr(from, 60)) + "\"";
}

// Every "<" opens or closes a known element, elements nest properly, and every
// one that is opened is closed.
std::string check_elements(std::string_view html) {
  std::vector<std::string_view> open;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    std::size_t p = at + 1;
    const bool closing = p < html.size() && html[p] == '/';
    if (closing) ++p;
    const std::size_t name_start = p;
    while (p < html.size() && is_name_char(html[p])) ++p;
    const std::string_view name = html.substr(name_start, p - name_start);
    if (std::find(std::begin(element_names), std::end(element_names), name) == std::end(element_names))
      return "unknown element or unescaped \"<\" " + shown(html, at);
    const std::size_t end = html.find('>', p);
    if (end == std::string_view::npos) return "unterminated tag " + shown(html, at);
    if (p != end && html[p] != ' ' && html[p] != '/') return "malformed tag " + shown(html, at);
    const bool is_void = std::find(std::begin(void_names), std::end(void_names), name) != std::end(void_names);
    if (is_void) {
      if (closing || html[end - 1] != '/') return "void element not self-closed " + shown(html, at);
    } else if (closing) {
      // In "<p><em>x</p>" the stack holds p, em when "</p>" arrives; em does not match p, so the
      // tag is reported.
      if (open.empty() || open.back() != name) return "misnested closing tag " + shown(html, at);
      open.pop_back();
    } else {
      if (html[end - 1] == '/') return "self-closed non-void element " + shown(html, at);
      open.push_back(name);
    }
    at = end;
  }
  if (!open.empty()) return "element <" + std::string(open.back()) + "> never closed";
  return {};
}

}  // namespace

std::string check_markdown(std::string_view input) {
  const std::string html = markdown::render(input);
  if (markdown::render(input) != html) return "a second render of the same text differs";
  std::string given_up(input), in_place;
  // Adds spare room behind the text, filled with zero bytes: 800 bytes grow to 800 + 100 + 64 =
  // 964. The call below gets the input's own length, which tells the text from the room after it.
  given_up.resize(input.size() + input.size() / 8 + 64);
  markdown::render_in_place(given_up, input.size(), in_place);
  if (in_place != html) return "rendered in its own storage, the text comes out differently";
  if (!html.empty() && html.back() != '\n') return "output does not end with a line feed";
  // Input that is not UTF-8 puts no demand on the encoding of the output.
  if (common::is_valid_utf8(input) && !common::is_valid_utf8(html))
    return "valid UTF-8 in, invalid UTF-8 out";
  return check_elements(html);
}

}  // namespace fuzz_checks
