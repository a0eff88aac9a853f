/*
 * Finds the items defined in a piece of code and spells the anchors that lead to them. find_items
 * drops most lines by their first letter; find_in_line strips visibility and qualifiers from the
 * others, then matches a keyword and takes the name after it. Lines are judged alone with nothing
 * carried over, so a header that spans several lines is known only by its first.
 */
#include "page/items.h"

namespace page {
namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names pass whole without being decoded.
bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string_view skip_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The word at the start of s, if s starts with exactly that keyword.
bool take_word(std::string_view& s, std::string_view word) {
  // The keyword must end here: "constant" does not yield "const". s changes only on success, which
  // lets callers probe with a copy.
  if (!s.starts_with(word) || (s.size() > word.size() && ident_char(s[word.size()]))) return false;
  s = skip_space(s.substr(word.size()));
  return true;
}

// The "r#" of a raw name stays in the result; "r#" alone or a leading digit gives an empty view.
std::string_view identifier(std::string_view s) {
  std::size_t i = s.starts_with("r#") ? 2 : 0;
  const std::size_t start = i;
  while (i < s.size() && ident_char(s[i])) ++i;
  if (i == start || (s[start] >= '0' && s[start] <= '9')) return {};
  return s.substr(0, i);
}

void find_in_line(std::string_view line, std::vector<Item>& items) {
  std::string_view s = skip_space(line);
  if (take_word(s, "pub") && s.starts_with("(")) {
    const std::size_t close = s.find(')');
    if (close == std::string_view::npos) return;
    s = skip_space(s.substr(close + 1));
  }
  if (s.starts_with("macro_rules!")) {
    const std::string_view name = identifier(skip_space(s.substr(12)));
    if (!name.empty()) items.push_back({"macro", std::string(name)});
    return;
  }
  // Qualifiers that may stand before the keyword.
  for (bool more = true; more;) {
    more = take_word(s, "default") || take_word(s, "async") || take_word(s, "unsafe");
    std::string_view after_const = s;
    if (take_word(after_const, "const")) {
      // `const` is a qualifier only before fn, unsafe or async. For `const MAX: u8` s stays as it
      // is, and the keyword table below lists the constant.
      std::string_view probe = after_const;
      if (take_word(probe, "fn") || take_word(probe, "unsafe") || take_word(probe, "async")) {
        s = after_const;
        more = true;
      }
    }
    if (s.starts_with("extern ")) {
      std::string_view rest = skip_space(s.substr(7));
      if (rest.starts_with("\"")) {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return;
        rest = skip_space(rest.substr(close + 1));
      }
      // `extern crate` and a foreign block such as `extern "C" {` define nothing to list.
      if (!rest.starts_with("fn") && !rest.starts_with("unsafe")) return;
      s = rest;
      more = true;
    }
  }
  static constexpr std::string_view named[] = {"fn", "struct", "enum", "trait", "mod", "const", "type", "union"};
  for (const std::string_view keyword : named) {
    std::string_view rest = s;
    if (!take_word(rest, keyword)) continue;
    const std::string_view name = identifier(rest);
    // `const _: () = ...` names nothing.
    if (!name.empty() && name != "_") items.push_back({std::string(keyword), std::string(name)});
    return;
  }
  std::string_view rest = s;
  if (take_word(rest, "impl")) {
    // The header up to the body or the where clause, generics of impl itself dropped.
    if (rest.starts_with("<")) {
      // Counts nested brackets: in `impl<T: Into<u8>> Foo<T>` the depth goes 1, 2, 1, 0, which
      // leaves `Foo<T>`.
      int depth = 0;
      std::size_t i = 0;
      for (; i < rest.size(); ++i) {
        if (rest[i] == '<') ++depth;
        if (rest[i] == '>' && --depth == 0) break;
      }
      if (i == rest.size()) return;
      rest = skip_space(rest.substr(i + 1));
    }
    std::size_t end = rest.find('{');
    // npos is the largest value, so a where clause also wins when the line has no brace.
    if (const std::size_t where = rest.find(" where"); where < end) end = where;
    std::string_view header = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
    if (!header.empty()) items.push_back({"impl", std::string(header)});
  }
}

}  // namespace

void find_items(std::string_view code, std::vector<Item>& items) {
  std::size_t at = 0;
  while (at < code.size()) {
    const std::size_t nl = code.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? code.size() : nl;
    const std::string_view line = code.substr(at, end - at);
    // Cheap test first: nearly all lines hold none of the keywords' letters
    // at their start.
    const std::string_view s = skip_space(line);
    // A keyword or qualifier added to find_in_line needs its first letter here, or its lines never
    // get there.
    if (!s.empty() && (s[0] == 'p' || s[0] == 'f' || s[0] == 's' || s[0] == 'e' || s[0] == 't' || s[0] == 'i' ||
                       s[0] == 'm' || s[0] == 'c' || s[0] == 'a' || s[0] == 'u' || s[0] == 'd')) {
      find_in_line(line, items);
    }
    at = end + 1;
  }
}

std::string item_anchor(const Item& item) {
  if (item.kind != "impl") return item.kind + "." + item.name;
  std::string anchor = "impl-";
  for (const char c : item.name) {
    // `Iterator for Foo<T>` becomes `impl-Iterator-for-FooT`: a run of spaces gives one dash,
    // other punctuation vanishes.
    if (c == ' ') {
      if (!anchor.ends_with("-")) anchor += '-';
    } else if (ident_char(c)) {
      anchor += c;
    }
  }
  return anchor;
}

}  // namespace page
