/*
 * Appends text or URLs to out in escaped form, copying unchanged bytes in whole runs and flushing
 * the pending run before each replacement and once more at the end.
 */
#include <array>

#include "markdown/document.h"
#include "markdown/html_escape.h"

namespace markdown {
namespace {

// Bytes that URL escaping writes as they are; '&' and '\'' have entity forms.
constexpr std::array<bool, 256> url_safe = [] {
  std::array<bool, 256> safe{};
  for (int c = '0'; c <= '9'; ++c) safe[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) safe[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) safe[c] = true;
  // '%' passes through, so a URL already holding %20 keeps it instead of turning into %2520.
  for (char c : std::string_view("!#$%()*+,-./:;=?@_")) safe[static_cast<unsigned char>(c)] = true;
  return safe;
}();

}  // namespace

void escape_text(std::string& out, std::string_view text) {
  const char* run = text.data();  // start of the bytes not yet copied
  const char* const end = run + text.size();
  // Both predicates must accept the same five bytes: append_entity writes any byte it has no case
  // for as &#39;.
  common::scan::for_each_match(
      run, end, [](common::scan::Block v) { return entity_block(v); },
      [](unsigned char c) { return entity_bytes[c]; },
      [&](const char* p) {
        if (p != run) out.append(run, static_cast<std::size_t>(p - run));
        append_entity(out, *p);
        run = p + 1;
      });
  out.append(run, static_cast<std::size_t>(end - run));
}

void escape_url(std::string& out, std::string_view url) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (url_safe[c]) continue;
    out.append(url, run, i - run);
    run = i + 1;
    if (c == '&') {
      out.append("&amp;");
    } else if (c == '\'') {
      out.append("&#x27;");
    } else {
      // c is unsigned, so c >> 4 stays within hex: 0xC3 gives %C3.
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  // When the last byte was escaped, run equals url.size() and this appends nothing.
  out.append(url, run, url.size() - run);
}

}  // namespace markdown
