#include "page/search_index.h"

#include <algorithm>
#include <map>
#include <iterator>

#include "common/unicode.h"

namespace page {
namespace {

// Text inside a JS string literal: quotes, backslashes and control bytes
// escaped, "<" as \x3c so that no "</script" can appear; a newline, the
// columns' separator, becomes a space.
void append_js_text(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '<') {
      out += "\\x3c";
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else if (c < 0x20) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

void append_js_string(std::string_view text, std::string& out) {
  out += '"';
  append_js_text(text, out);
  out += '"';
}

// A JSON string: quotes, backslashes and control bytes escaped; text that is
// not UTF-8 (never from a page, which needs it) has its high bytes as "?".
void append_json_string(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  const bool utf8 = common::is_valid_utf8(text);
  out += '"';
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c >= 0x80 && !utf8) {
      out += '?';
    } else {
      out += ch;
    }
  }
  out += '"';
}

void add_to_column(std::string_view text, std::size_t count, std::string& column) {
  if (count > 0) column += "\\n";
  append_js_text(text, column);
}

}  // namespace

std::string plain_text(std::string_view html) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&#x27;", '\''}};
  std::string out;
  out.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    bool replaced = false;
    if (html[i] == '&') {
      for (const auto& [entity, c] : entities) {
        if (html.substr(i).starts_with(entity)) {
          out += c;
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += html[i];
  }
  return out;
}

namespace {

// The part of the first answers a name is in: its first two letters, lower
// case, "_" for anything else.
std::size_t first_part(std::string_view name) {
  std::size_t part = 0;
  for (std::size_t k = 0; k < 2; ++k) {
    const char c = k < name.size() ? name[k] : '_';
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = first_letters.find(lower);
    part = part * first_letters.size() + (at == std::string_view::npos ? first_letters.size() - 1 : at);
  }
  return part;
}

std::string part_letters(std::size_t part) {
  return {first_letters[part / first_letters.size()], first_letters[part % first_letters.size()]};
}

}  // namespace

void add_search_item(const SiteItem& item, const std::vector<SearchFile>& files, std::string_view crate,
                     std::string_view label, SearchColumns& c) {
  if (c.counts.size() < files.size()) c.counts.resize(files.size(), 0);
  ++c.counts[item.file];
  std::size_t kind = std::size(search_kinds) - 1;
  for (std::size_t k = 0; k < std::size(search_kinds); ++k)
    if (search_kinds[k] == item.kind) kind = k;
  static_assert(std::size(search_kinds) <= 26);
  c.kind += static_cast<char>('a' + kind);
  add_to_column(item.name, c.count, c.names);
  // Each item's module and anchor as they differ from the item before it on
  // the same page: most of a page's items share their module, and their
  // anchors are a beginning shared with the item before and the name. The
  // module only when it changes; the anchor empty when it is the beginning
  // before and its name, "=" and a new beginning when only it ends with its
  // name, "|" and the whole anchor when it does not, "-" for the page itself.
  if (item.file != c.last_file) {
    c.last_file = item.file;
    c.last_module = files[item.file].module;
    c.last_anchor.clear();
  }
  add_to_column(item.module == c.last_module ? std::string_view() : std::string_view(item.module), c.count, c.modules);
  c.last_module = item.module;
  std::string anchor;
  if (item.anchor.empty()) {
    anchor = "-";
  } else if (!item.name.empty() && item.anchor.ends_with(item.name)) {
    const std::string_view beginning = std::string_view(item.anchor).substr(0, item.anchor.size() - item.name.size());
    if (beginning != c.last_anchor) {
      anchor = "=" + std::string(beginning);
      c.last_anchor = beginning;
    }
  } else {
    anchor = "|" + item.anchor;
  }
  add_to_column(anchor, c.count, c.anchors);
  add_to_column(item.summary, c.count, c.summaries);
  ++c.count;

  std::string& first = c.first[first_part(item.name)];
  if (!first.empty()) first += "\\n";
  const std::string path = item.kind == "crate" ? std::string() : std::string(crate) + "::" +
                                                                       (item.module.empty() ? "" : item.module + "::");
  const std::string& page = files[item.file].href;
  for (const std::string_view field : {std::string_view(item.name), std::string_view(item.kind), std::string_view(path)}) {
    append_js_text(field, first);
    first += "\\t";
  }
  append_js_text(item.anchor.empty() ? page : page + "#" + item.anchor, first);
  first += "\\t";
  append_js_text(label, first);
}

std::string first_answers_name(std::size_t part) { return "search-first-" + part_letters(part) + ".js"; }

std::string first_answers_script(std::size_t part, const std::vector<SearchColumns>& columns) {
  std::string out = "// The items of the site whose name starts with \"";
  out += part_letters(part);
  out += "\", for the first answers while search-index.js loads:\n"
         "// a line each, name, kind, path, link and crate apart by tabs.\n"
         "(window.leafpressSearchFirst = window.leafpressSearchFirst || {})[\"";
  out += part_letters(part);
  out += "\"] = \"";
  bool any = false;
  for (const SearchColumns& c : columns) {
    if (part >= first_parts || c.first[part].empty()) continue;
    if (any) out += "\\n";
    out += c.first[part];
    any = true;
  }
  out += "\";\n";
  return out;
}

std::string search_index_script(const std::vector<SiteCrateFacts>& crates,
                                const std::vector<std::vector<SearchFile>>& files,
                                const std::vector<SearchColumns>& columns) {
  std::string out =
      "// The search index of the site, for leafpress-search.js: crates as [name\n"
      "// in code, version, index page, package]; files as [page, crate, module];\n"
      "// then the items, file by file (counts: how many on each file), a column\n"
      "// each: kind (a letter, kinds[code - 97]), name, module (empty: that of\n"
      "// the item before it on the page, or the page's), anchor (empty: the\n"
      "// beginning of the one before on the page, then the name; \"=\" and a new\n"
      "// beginning, then the name; \"|\" and the whole anchor; \"-\": the page\n"
      "// itself), first sentence.\n"
      "window.leafpressSearchIndex = {\n\"crates\": [";
  for (std::size_t c = 0; c < crates.size(); ++c) {
    out += c == 0 ? "\n[" : ",\n[";
    append_js_string(crates[c].name, out);
    out += ',';
    append_js_string(crates[c].version, out);
    out += ',';
    append_js_string(crates[c].folder + "/index.html", out);
    out += ',';
    append_js_string(crates[c].package, out);
    out += ']';
  }
  out += "],\n\"files\": [";
  bool first = true;
  for (std::size_t c = 0; c < files.size(); ++c) {
    for (const SearchFile& f : files[c]) {
      out += first ? "\n[" : ",\n[";
      first = false;
      append_js_string(f.href, out);
      out += ',';
      out += std::to_string(c);
      out += ',';
      append_js_string(f.module, out);
      out += ']';
    }
  }
  out += "],\n\"counts\": [";
  first = true;
  for (std::size_t c = 0; c < files.size(); ++c) {
    for (std::size_t f = 0; f < files[c].size(); ++f) {
      if (!first) out += ',';
      first = false;
      out += std::to_string(f < columns[c].counts.size() ? columns[c].counts[f] : 0);
    }
  }
  out += "],\n\"kinds\": [";
  for (std::size_t k = 0; k < std::size(search_kinds); ++k) {
    if (k > 0) out += ',';
    append_js_string(search_kinds[k], out);
  }
  out += "]";
  struct Column {
    const char* name;
    std::string SearchColumns::*text;
  };
  static constexpr Column joined[] = {{"kind", &SearchColumns::kind},
                                      {"names", &SearchColumns::names},
                                      {"modules", &SearchColumns::modules},
                                      {"anchors", &SearchColumns::anchors},
                                      {"summaries", &SearchColumns::summaries}};
  for (const Column& column : joined) {
    out += ",\n\"";
    out += column.name;
    out += "\": \"";
    bool any = false;
    for (const SearchColumns& c : columns) {
      if (c.count == 0) continue;
      if (any && column.text != &SearchColumns::kind) out += "\\n";
      out += c.*column.text;
      any = true;
    }
    out += '"';
  }
  out += "\n};\n";
  return out;
}

void write_crate_items(const SiteCrateFacts& crate, std::string_view summary, const std::vector<SearchFile>& files,
                       const std::vector<SiteItem>& items, TextSink& sink) {
  std::string& out = sink.text;
  out += "{\n\"format\": 1,\n";
  const std::pair<const char*, const std::string*> fields[] = {
      {"name", &crate.name},        {"package", &crate.package},        {"version", &crate.version},
      {"folder", &crate.folder},    {"description", &crate.description}, {"license", &crate.license}};
  for (const auto& [key, value] : fields) {
    out += '"';
    out += key;
    out += "\": ";
    append_json_string(*value, out);
    out += ",\n";
  }
  out += "\"dependencies\": [";
  for (std::size_t d = 0; d < crate.dependencies.size(); ++d) {
    out += d == 0 ? "\n{\"name\": " : ",\n{\"name\": ";
    append_json_string(crate.dependencies[d].first, out);
    out += ", \"folder\": ";
    append_json_string(crate.dependencies[d].second, out);
    out += '}';
  }
  out += "],\n\"summary\": ";
  append_json_string(summary, out);
  out += ",\n\"files\": [";
  for (std::size_t f = 0; f < files.size(); ++f) {
    out += f == 0 ? "\n{\"href\": " : ",\n{\"href\": ";
    append_json_string(files[f].href, out);
    out += ", \"module\": ";
    append_json_string(files[f].module, out);
    out += '}';
    spill(sink);
  }
  out += "],\n\"items\": [";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SiteItem& it = items[i];
    out += i == 0 ? "\n{\"name\": " : ",\n{\"name\": ";
    append_json_string(it.name, out);
    out += ", \"kind\": ";
    append_json_string(it.kind, out);
    out += ", \"module\": ";
    append_json_string(it.module, out);
    out += ", \"href\": ";
    append_json_string(it.anchor.empty() ? files[it.file].href : files[it.file].href + "#" + it.anchor, out);
    out += ", \"summary\": ";
    append_json_string(it.summary, out);
    out += '}';
    spill(sink);
  }
  out += "]\n}\n";
}

std::string crate_items_json(const SiteCrateFacts& crate, std::string_view summary,
                             const std::vector<SearchFile>& files, const std::vector<SiteItem>& items) {
  TextSink sink;
  write_crate_items(crate, summary, files, items, sink);
  return std::move(sink.text);
}

}  // namespace page
