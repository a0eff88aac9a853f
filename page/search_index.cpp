#include "page/search_index.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace page {
namespace {

using nlohmann::json;

// Text that JSON.parse reads back: the JSON inside a single-quoted script
// string. The JSON is ASCII-safe except for what it holds; a quote, a
// backslash and the two line separators are escaped once more, and "</" so
// that the text could stand in a page too.
void append_js_string(std::string_view text, std::string& out) {
  out += '\'';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<') {
      out += "\\x3c";
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  out += '\'';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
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

std::string search_index_script(const std::vector<SiteCrateFacts>& crates, std::vector<SiteItem> items) {
  // Sorted by name, so that results of one rank come in name order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(lower(items[i].name), i);
  std::sort(keys.begin(), keys.end());
  json doc;
  json& crate_rows = doc["crates"] = json::array();
  for (const SiteCrateFacts& c : crates) crate_rows.push_back({c.name, c.version, c.folder + "/index.html", c.package});
  json& rows = doc["items"] = json::array();
  for (const auto& [key, i] : keys) {
    SiteItem& it = items[i];
    rows.push_back({std::move(it.name), std::move(it.kind), std::move(it.module), it.crate, std::move(it.href),
                    std::move(it.summary)});
  }
  // Invalid UTF-8 in a name or a sentence is replaced rather than ending the run.
  const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out = "// The search index of the site, for leafpress-search.js.\nwindow.leafpressSearchIndex = JSON.parse(";
  append_js_string(text, out);
  out += ");\n";
  return out;
}

std::string crate_items_json(const SiteCrateFacts& crate, const std::vector<SiteItem>& items) {
  json doc;
  doc["format"] = 1;
  doc["name"] = crate.name;
  doc["package"] = crate.package;
  doc["version"] = crate.version;
  doc["folder"] = crate.folder;
  doc["description"] = crate.description;
  doc["license"] = crate.license;
  json& deps = doc["dependencies"] = json::array();
  for (const auto& [name, folder] : crate.dependencies) deps.push_back({{"name", name}, {"folder", folder}});
  json& rows = doc["items"] = json::array();
  for (const SiteItem& it : items) {
    rows.push_back(
        {{"name", it.name}, {"kind", it.kind}, {"module", it.module}, {"href", it.href}, {"summary", it.summary}});
  }
  return doc.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

}  // namespace page
