#include "page/search_index.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <iterator>

#include "common/unicode.h"
#include "page/file_reading.h"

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


}  // namespace

// Goes over the text once and does not look again at what it has replaced: "&amp;lt;" becomes
// "&lt;", not "<". An "&" that starts none of the listed entities is kept as it is.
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
          // One less than the entity's length, since the loop's own ++i takes the last step.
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
    // A number of two digits in base 27: "Parser" gives 15 * 27 + 0 = 405, and "x" gives 23 * 27 +
    // 26 = 647. Characters not in first_letters share the last place with "_", so an empty name
    // gives 728, the highest part, and the result is always below first_parts.
    part = part * first_letters.size() + (at == std::string_view::npos ? first_letters.size() - 1 : at);
  }
  return part;
}

// The reverse of first_part: 405 gives "pa". `part` must be below first_parts, or the first index
// runs past the letters.
std::string part_letters(std::size_t part) {
  return {first_letters[part / first_letters.size()], first_letters[part % first_letters.size()]};
}

}  // namespace

namespace {

// A text into the crate's text: its size (seven bits a byte, the last byte
// without the eighth), then its bytes; where it starts.
std::uint32_t put_text(std::string_view text, std::string& out) {
  const auto at = static_cast<std::uint32_t>(out.size());
  std::size_t size = text.size();
  while (size >= 0x80) {
    out += static_cast<char>(0x80 | (size & 0x7F));
    size >>= 7;
  }
  out += static_cast<char>(size);
  out += text;
  return at;
}

std::string_view text_at(std::string_view text, std::uint32_t at) {
  std::size_t size = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char c = static_cast<unsigned char>(text[at++]);
    size |= static_cast<std::size_t>(c & 0x7F) << shift;
    if ((c & 0x80) == 0) break;
  }
  return text.substr(at, size);
}

}  // namespace


void add_search_item(const SiteItem& item, SearchItems& items) {
  SearchRecord r;
  std::size_t kind = std::size(search_kinds) - 1;
  for (std::size_t k = 0; k < std::size(search_kinds); ++k)
    if (search_kinds[k] == item.kind) kind = k;
  static_assert(std::size(search_kinds) <= 26);
  r.kind = static_cast<std::uint8_t>(kind);
  r.file = static_cast<std::uint32_t>(item.file);
  r.part = static_cast<std::uint16_t>(first_part(item.name));
  r.name = put_text(item.name, items.text);
  // Most of a page's items share their module with the item before.
  if (!items.records.empty() && text_at(items.text, items.records.back().module) == item.module) {
    r.module = items.records.back().module;
  } else {
    r.module = put_text(item.module, items.text);
  }
  r.anchor = put_text(item.anchor, items.text);
  r.summary = put_text(item.summary, items.text);
  items.records.push_back(r);
}

namespace {

// A crate's column of the index: its items' texts, "\n" between them.
void append_column(SearchColumn column, const SearchItems& crate, const std::vector<SearchFile>& files,
                   std::string& out) {
  // Each item's module and anchor as they differ from the item before it on
  // the same page: most of a page's items share their module, and their
  // anchors are a beginning shared with the item before and the name. The
  // module only when it changes; the anchor empty when it is the beginning
  // before and its name, "=" and a new beginning when only it ends with its
  // name, "|" and the whole anchor when it does not, "-" for the page itself.
  std::size_t last_file = static_cast<std::size_t>(-1);
  std::string_view last_module, last_anchor;  // last_anchor: the beginning of its anchor, before its name
  std::string anchor;
  bool any = false;
  for (const SearchRecord& r : crate.records) {
    if (any && column != SearchColumn::kind) out += "\\n";
    any = true;
    if (r.file != last_file) {
      last_file = r.file;
      last_module = files[r.file].module;
      last_anchor = {};
    }
    switch (column) {
      case SearchColumn::kind: out += static_cast<char>('a' + r.kind); break;
      case SearchColumn::names: append_js_text(text_at(crate.text, r.name), out); break;
      case SearchColumn::modules: {
        const std::string_view module = text_at(crate.text, r.module);
        if (module != last_module) append_js_text(module, out);
        last_module = module;
        break;
      }
      case SearchColumn::anchors: {
        const std::string_view name = text_at(crate.text, r.name), whole = text_at(crate.text, r.anchor);
        anchor.clear();
        if (whole.empty()) {
          anchor = "-";
        } else if (!name.empty() && whole.ends_with(name)) {
          const std::string_view beginning = whole.substr(0, whole.size() - name.size());
          if (beginning != last_anchor) {
            anchor = "=";
            anchor += beginning;
            last_anchor = beginning;
          }
        } else {
          anchor = "|";
          anchor += whole;
        }
        append_js_text(anchor, out);
        break;
      }
      case SearchColumn::summaries: append_js_text(text_at(crate.text, r.summary), out); break;
    }
  }
}

// A crate's lines of one part of the first answers (`records`: the part's,
// in order): a path line (a tab, the path, the page and the crate) before
// the lines that share them, each line its name, kind and anchor ("-" none,
// "=" and the beginning before the name, "|" and the whole anchor).
void append_first_answers(const SearchItems& crate, const std::vector<SearchFile>& files,
                          const std::vector<std::uint32_t>& records, std::string& out) {
  bool first_line = true;
  std::string path, place_path;
  std::string_view place_page;
  for (const std::uint32_t i : records) {
    const SearchRecord& r = crate.records[i];
    const std::string_view name = text_at(crate.text, r.name);
    if (name.empty()) continue;  // no query of two letters starts it
    path = place_path;
    if (r.kind != 0) {  // a crate's own line keeps the path before
      const std::string_view module = text_at(crate.text, r.module);
      path = crate.crate;
      path += "::";
      if (!module.empty()) {
        path += module;
        path += "::";
      }
    }
    const std::string_view page = files[r.file].href;
    if (first_line || path != place_path || page != place_page) {
      if (!first_line) out += "\\n";
      first_line = false;
      out += "\\t";
      append_js_text(path, out);
      out += "\\t";
      append_js_text(page, out);
      out += "\\t";
      append_js_text(crate.label, out);
      place_path = path;
      place_page = page;
    }
    out += "\\n";
    append_js_text(name, out);
    out += "\\t";
    append_js_text(search_kinds[r.kind], out);
    out += "\\t";
    // Each line stands alone but for its path line, so that the page reads
    // only the lines that answer.
    const std::string_view whole = text_at(crate.text, r.anchor);
    if (whole.empty()) {
      out += '-';
    } else if (whole.ends_with(name)) {
      out += '=';
      append_js_text(whole.substr(0, whole.size() - name.size()), out);
    } else {
      out += '|';
      append_js_text(whole, out);
    }
  }
}

// Copies a piece into the sink, from the file or from what the crate holds.
bool copy_piece(const CrateSearch& crate, SearchPiece piece, int fd, TextSink& sink) {
  if (!crate.in_file) {
    sink.text.append(crate.held, piece.at, piece.size);
    spill(sink);
    return true;
  }
  constexpr std::size_t block = 64 * 1024;
  for (std::size_t done = 0; done < piece.size;) {
    const std::size_t n = std::min(block, piece.size - done);
    const std::size_t at = sink.text.size();
    sink.text.resize(at + n);
    if (!read_at(fd, sink.text.data() + at, n, piece.at + done)) return false;
    done += n;
    spill(sink);
  }
  return true;
}

}  // namespace

CrateSearch piece_crate_search(const SearchItems& items, const std::vector<SearchFile>& files, int fd,
                               std::atomic<std::uint64_t>& end) {
  CrateSearch out;
  out.items = items.records.size();
  out.counts.assign(files.size(), 0);
  for (const SearchRecord& r : items.records)
    if (r.file < out.counts.size()) ++out.counts[r.file];
  std::string text;
  for (std::size_t c = 0; c < search_columns; ++c) {
    const std::size_t at = text.size();
    append_column(static_cast<SearchColumn>(c), items, files, text);
    out.columns[c] = {at, text.size() - at};
  }
  // The crate's items by part, each part's in their order.
  std::vector<std::uint32_t> start(first_parts + 1, 0);
  for (const SearchRecord& r : items.records) ++start[r.part + 1];
  for (std::size_t part = 0; part < first_parts; ++part) start[part + 1] += start[part];
  std::vector<std::uint32_t> by_part(items.records.size());
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < items.records.size(); ++i) by_part[next[items.records[i].part]++] = i;
  std::vector<std::uint32_t> records;
  for (std::size_t part = 0; part < first_parts; ++part) {
    if (start[part] == start[part + 1]) continue;
    records.assign(by_part.begin() + start[part], by_part.begin() + start[part + 1]);
    const std::size_t at = text.size();
    append_first_answers(items, files, records, text);
    if (text.size() > at) out.parts.push_back({static_cast<std::uint16_t>(part), {at, text.size() - at}});
  }
  if (fd >= 0) {
    const std::uint64_t base = end.fetch_add(text.size());
    if (write_at(fd, text, base)) {
      out.in_file = true;
      for (SearchPiece& p : out.columns) p.at += base;
      for (auto& [part, p] : out.parts) p.at += base;
      return out;
    }
  }
  out.held = std::move(text);
  return out;
}

std::string first_answers_name(std::size_t part) { return "search-first-" + part_letters(part) + ".js"; }

bool has_first_answers(std::size_t part, const std::vector<CrateSearch>& crates) {
  for (const CrateSearch& c : crates) {
    const auto at = std::lower_bound(c.parts.begin(), c.parts.end(), part,
                                     [](const auto& p, std::size_t key) { return p.first < key; });
    if (at != c.parts.end() && at->first == part) return true;
  }
  return false;
}

bool write_first_answers(std::size_t part, const std::vector<CrateSearch>& crates, int fd, TextSink& sink) {
  std::string& out = sink.text;
  out += "// The items of the site whose name starts with \"";
  out += part_letters(part);
  out += "\", for the first answers while search-index.js loads:\n"
         "// a line each, name, kind and anchor apart by tabs; before a line whose\n"
         "// path, page or crate is not the line before's, a line of a tab, the path,\n"
         "// the page and the crate (a crate itself has no path). The anchor: \"-\"\n"
         "// none, \"=\" and a beginning before the name, \"|\" and the whole anchor.\n"
         "(window.leafpressSearchFirst = window.leafpressSearchFirst || {})[\"";
  out += part_letters(part);
  out += "\"] = \"";
  bool any = false, read = true;
  for (const CrateSearch& c : crates) {
    const auto at = std::lower_bound(c.parts.begin(), c.parts.end(), part,
                                     [](const auto& p, std::size_t key) { return p.first < key; });
    if (at == c.parts.end() || at->first != part) continue;
    if (any) out += "\\n";
    any = true;
    read = read && copy_piece(c, at->second, fd, sink);
  }
  out += "\";\n";
  return read;
}

bool write_search_index(const std::vector<SiteCrateFacts>& crates, const std::vector<std::vector<SearchFile>>& files,
                        const std::vector<CrateSearch>& search, int fd, TextSink& sink) {
  std::string& out = sink.text;
  out +=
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
      spill(sink);
    }
  }
  out += "],\n\"counts\": [";
  first = true;
  for (const CrateSearch& c : search) {
    for (const std::size_t n : c.counts) {
      if (!first) out += ',';
      first = false;
      out += std::to_string(n);
    }
  }
  out += "],\n\"kinds\": [";
  for (std::size_t k = 0; k < std::size(search_kinds); ++k) {
    if (k > 0) out += ',';
    append_js_string(search_kinds[k], out);
  }
  out += "]";
  // A column each, the items of every crate in order, "\n" between them.
  static constexpr const char* column_names[search_columns] = {"kind", "names", "modules", "anchors", "summaries"};
  bool read = true;
  for (std::size_t column = 0; column < search_columns; ++column) {
    out += ",\n\"";
    out += column_names[column];
    out += "\": \"";
    bool any = false;
    for (const CrateSearch& c : search) {
      if (c.items == 0) continue;
      if (any && static_cast<SearchColumn>(column) != SearchColumn::kind) out += "\\n";
      any = true;
      read = read && copy_piece(c, c.columns[column], fd, sink);
    }
    out += '"';
  }
  out += "\n};\n";
  return read;
}

void write_crate_items(const SiteCrateFacts& crate, std::string_view summary, const std::vector<SearchFile>& files,
                       const SearchItems& items, TextSink& sink) {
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
  std::string href;
  for (std::size_t i = 0; i < items.records.size(); ++i) {
    const SearchRecord& it = items.records[i];
    out += i == 0 ? "\n{\"name\": " : ",\n{\"name\": ";
    append_json_string(text_at(items.text, it.name), out);
    out += ", \"kind\": ";
    append_json_string(search_kinds[it.kind], out);
    out += ", \"module\": ";
    append_json_string(text_at(items.text, it.module), out);
    out += ", \"href\": ";
    // One text, as a whole is UTF-8 or not.
    href = files[it.file].href;
    if (const std::string_view anchor = text_at(items.text, it.anchor); !anchor.empty()) {
      href += '#';
      href += anchor;
    }
    append_json_string(href, out);
    out += ", \"summary\": ";
    append_json_string(text_at(items.text, it.summary), out);
    out += '}';
    spill(sink);
  }
  out += "]\n}\n";
}

}  // namespace page
