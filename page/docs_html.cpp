#include "page/docs_html.h"

#include <string>
#include <utility>
#include <vector>

namespace page {
namespace {

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The renderer's footnote ids: "fn" or "fnref" and a number.
bool is_footnote_id(std::string_view id) {
  if (id.starts_with("fnref")) return is_digits(id.substr(5));
  return id.starts_with("fn") && is_digits(id.substr(2));
}

struct Renames {
  std::vector<std::pair<std::string, std::string>> pairs;  // a block has few footnotes
};

const std::string& renamed(Renames& renames, PageIds& ids, std::string_view id) {
  for (const auto& [from, to] : renames.pairs)
    if (from == id) return to;
  renames.pairs.emplace_back(std::string(id), unique_id(ids, id));
  return renames.pairs.back().second;
}

// Text of HTML without tags and with the few entities the renderer writes
// for plain text taken back, for making heading ids.
std::string plain_text(std::string_view html) {
  std::string text;
  bool in_tag = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
    } else if (c == '&') {
      const std::size_t end = html.find(';', i);
      if (end == std::string_view::npos) break;
      text += ' ';
      i = end;
    } else {
      text += c;
    }
  }
  return text;
}

bool is_rust_info(std::string_view info) {
  // rustdoc's attributes of a Rust code block.
  static constexpr std::string_view attributes[] = {
      "rust",        "ignore",      "should_panic", "no_run",      "compile_fail",     "test_harness",
      "edition2015", "edition2018", "edition2021",  "edition2024", "standalone_crate",
  };
  std::size_t from = 0;
  while (from <= info.size()) {
    std::size_t to = info.find(',', from);
    if (to == std::string_view::npos) to = info.size();
    const std::string_view token = info.substr(from, to - from);
    bool known = token.empty() || token.starts_with("ignore-");
    for (const std::string_view a : attributes) known = known || token == a;
    if (!known) return false;
    from = to + 1;
  }
  return true;
}

// Code of a Rust block, with the hidden doc-test lines wrapped.
void append_rust_code(std::string_view code, std::string& out) {
  std::size_t at = 0;
  while (at < code.size()) {
    std::size_t nl = code.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    const std::string_view line = code.substr(at, end - at);
    std::size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    const std::string_view rest = line.substr(indent);
    const bool hidden = rest.starts_with("# ") || rest == "#" || rest == "#\n";
    if (hidden) {
      out += "<span class=\"hidden-line\">";
      out += line.substr(0, indent);
      out += rest.substr(rest.starts_with("# ") ? 2 : 1);
      out += "</span>";
    } else {
      out += line;
    }
    at = end;
  }
}

}  // namespace

void append_page_docs_html(std::string_view html, PageIds& ids, std::string& out) {
  Renames renames;
  std::size_t from = 0;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    const std::string_view tag = html.substr(at);
    if (tag.size() >= 4 && tag[1] == 'h' && tag[2] >= '1' && tag[2] <= '6' && tag[3] == '>') {
      const std::string close = "</h" + std::string(1, tag[2]) + ">";
      const std::size_t end = html.find(close, at);
      // Raw HTML can open a heading or a code block it never closes: that
      // tag is left as it is, and the rest of the docs still looked at.
      if (end == std::string_view::npos) {
        ++at;
        continue;
      }
      out.append(html, from, at + 3 - from);
      out += " id=\"";
      out += unique_id(ids, slug(plain_text(html.substr(at + 4, end - at - 4))));
      out += '"';
      // On through the heading's own text: a footnote link in it is renamed
      // like any other.
      from = at + 3;
      at += 4;
      continue;
    }
    if (tag.starts_with("<pre><code")) {
      const std::size_t open_end = html.find('>', at + 10);
      const std::size_t close = html.find("</code></pre>", at);
      if (open_end == std::string_view::npos || close == std::string_view::npos) {
        ++at;
        continue;
      }
      const std::string_view attributes = html.substr(at + 10, open_end - at - 10);
      bool rust = attributes.empty();
      if (attributes.starts_with(" class=\"language-") && attributes.ends_with("\"")) {
        rust = is_rust_info(attributes.substr(17, attributes.size() - 18));
      }
      if (rust) {
        out.append(html, from, at - from);
        out += "<pre><code class=\"language-rust\">";
        append_rust_code(html.substr(open_end + 1, close - open_end - 1), out);
        from = close;
      }
      at = close + 1;
      continue;
    }
    // The renderer's attributes are the only place a bare `"` stands in its
    // HTML: text has it as &quot;.
    for (const std::string_view attribute : {std::string_view(" id=\""), std::string_view(" href=\"#")}) {
      const std::size_t tag_end = html.find('>', at);
      const std::size_t found = html.substr(0, tag_end).find(attribute, at);
      if (found == std::string_view::npos) continue;
      const std::size_t value = found + attribute.size();
      const std::size_t value_end = html.find('"', value);
      if (value_end == std::string_view::npos) continue;
      const std::string_view id = html.substr(value, value_end - value);
      if (!is_footnote_id(id) || value < from) continue;
      out.append(html, from, value - from);
      out += renamed(renames, ids, id);
      from = value_end;
    }
    ++at;
  }
  out.append(html, from);
}

void resolve_rustdoc_links(std::string& body, const PageIds& ids) {
  static constexpr std::pair<std::string_view, std::string_view> spellings[] = {
      {"method.", "fn."},
      {"tymethod.", "fn."},
      {"associatedtype.", "type."},
      {"associatedconstant.", "const."},
  };
  constexpr std::string_view key = " href=\"#";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
    const std::size_t value = at + key.size();
    const std::size_t end = body.find('"', value);
    if (end == std::string::npos) break;
    const std::string_view target = std::string_view(body).substr(value, end - value);
    if (ids.taken.contains(std::string(target))) continue;
    for (const auto& [rustdoc, page] : spellings) {
      if (!target.starts_with(rustdoc)) continue;
      std::string anchor = std::string(page) + std::string(target.substr(rustdoc.size()));
      if (!ids.taken.contains(anchor)) break;
      out.append(body, from, value - from);
      out += anchor;
      from = end;
      break;
    }
  }
  if (from == 0) return;
  out.append(body, from);
  body = std::move(out);
}

std::string first_sentence(std::string_view html) {
  const std::size_t open = html.find("<p>");
  if (open == std::string_view::npos) return {};
  const std::size_t close = html.find("</p>", open);
  std::string text;
  bool in_tag = false;
  for (std::size_t i = open + 3; i < close && i < html.size(); ++i) {
    const char c = html[i];
    if (in_tag) {
      in_tag = c != '>';
      continue;
    }
    if (c == '<') {
      in_tag = true;
      continue;
    }
    text += c == '\n' ? ' ' : c;
    if (c == '.' && (i + 1 == close || html[i + 1] == ' ' || html[i + 1] == '\n')) break;
  }
  return text;
}

}  // namespace page
