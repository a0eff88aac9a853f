#include "page/crate_table.h"

#include <nlohmann/json.hpp>

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <utility>

namespace page {
namespace {

using nlohmann::json;

// Each kind's name in the file; the enum's order is not part of the format.
constexpr std::array<std::pair<ItemKind, std::string_view>, 17> kind_names{{
    {ItemKind::Function, "fn"},          {ItemKind::Method, "method"},
    {ItemKind::TyMethod, "tymethod"},    {ItemKind::Struct, "struct"},
    {ItemKind::StructField, "field"},    {ItemKind::Enum, "enum"},
    {ItemKind::Variant, "variant"},      {ItemKind::Union, "union"},
    {ItemKind::Trait, "trait"},          {ItemKind::Impl, "impl"},
    {ItemKind::Const, "const"},          {ItemKind::AssocConst, "assocconst"},
    {ItemKind::Static, "static"},        {ItemKind::TypeAlias, "type"},
    {ItemKind::AssocType, "assoctype"},  {ItemKind::Module, "mod"},
    {ItemKind::Macro, "macro"},
}};

std::string_view kind_name(ItemKind kind) {
  for (const auto& [k, name] : kind_names)
    if (k == kind) return name;
  return "fn";
}

bool kind_of(std::string_view name, ItemKind& kind) {
  for (const auto& [k, n] : kind_names) {
    if (n == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

const json* field(const json& object, const char* key, json::value_t type) {
  const auto at = object.find(key);
  if (at == object.end()) return nullptr;
  // Numbers in the file are never negative; nlohmann reads them unsigned.
  if (type == json::value_t::number_unsigned ? !at->is_number_unsigned() : at->type() != type) return nullptr;
  return &*at;
}

bool text_field(const json& object, const char* key, std::string& out) {
  const json* value = field(object, key, json::value_t::string);
  if (value == nullptr) return false;
  out = value->get<std::string>();
  return true;
}

bool number_field(const json& object, const char* key, std::size_t& out) {
  const json* value = field(object, key, json::value_t::number_unsigned);
  if (value == nullptr) return false;
  out = value->get<std::size_t>();
  return true;
}

bool flag_field(const json& object, const char* key, bool& out) {
  const json* value = field(object, key, json::value_t::boolean);
  if (value == nullptr) return false;
  out = value->get<bool>();
  return true;
}

// One file of the table, or the reason it is not one.
std::string read_file(const json& in, CrateFile& file) {
  if (!in.is_object() || !text_field(in, "page", file.page) || !text_field(in, "source", file.source) ||
      !text_field(in, "module", file.module)) {
    return "a file without its page, source or module";
  }
  file.target = "lib";
  const json* items = field(in, "items", json::value_t::array);
  const json* uses = field(in, "uses", json::value_t::array);
  if (items == nullptr || uses == nullptr) return file.page + ": no items or uses";
  FileItems& table = file.items;
  std::map<std::string, std::uint32_t> modules;
  const auto module_of = [&](const std::string& path) {
    const auto [at, added] = modules.try_emplace(path, 0);
    if (added) at->second = table.add_module(path);
    return at->second;
  };
  std::vector<std::string> anchors;
  for (const json& it : *items) {
    RustItem item;
    std::string kind, name, module, anchor, self_type, trait;
    std::size_t parent = 0, line = 0;
    if (!it.is_object() || !text_field(it, "kind", kind) || !kind_of(kind, item.kind) ||
        !text_field(it, "name", name) || !text_field(it, "module", module) ||
        !text_field(it, "anchor", anchor) || !text_field(it, "self_type", self_type) ||
        !text_field(it, "trait", trait) || !number_field(it, "line", line) || line > UINT32_MAX ||
        !flag_field(it, "public", item.is_public) || !flag_field(it, "provided", item.provided)) {
      return file.page + ": an item that is not one";
    }
    // A parent comes before its children, as the resolver expects.
    if (number_field(it, "parent", parent)) {
      if (parent >= table.items.size()) return file.page + ": an item whose parent is not before it";
      item.parent = static_cast<std::uint32_t>(parent);
    } else if (it.contains("parent")) {
      return file.page + ": an item that is not one";
    }
    item.line = static_cast<std::uint32_t>(line);
    item.name = table.add_text(name);
    item.module = module_of(module);
    table.items.push_back(item);
    if (item.kind == ItemKind::Impl || item.kind == ItemKind::TypeAlias) {
      table.add_type_facts(static_cast<std::uint32_t>(table.items.size() - 1), self_type, trait);
    }
    anchors.push_back(std::move(anchor));
  }
  // Anchors as the items make them, unless the table says otherwise.
  assign_item_anchors(table);
  for (std::uint32_t k = 0; k < table.items.size(); ++k) {
    if (table.anchor(k) != anchors[k]) table.given_anchors.emplace_back(k, table.add_text(anchors[k]));
  }
  for (const json& u : *uses) {
    UseName use;
    std::string module, path, name;
    std::size_t line = 0;
    if (!u.is_object() || !text_field(u, "module", module) || !text_field(u, "path", path) ||
        !text_field(u, "name", name) || !flag_field(u, "glob", use.glob) || !number_field(u, "line", line) ||
        line > UINT32_MAX) {
      return file.page + ": a use that is not one";
    }
    use.module = module_of(module);
    use.line = static_cast<std::uint32_t>(line);
    use.path = table.add_text(path);
    use.name = table.add_text(name);
    table.uses.push_back(use);
  }
  size_file_items_exactly(table);
  return {};
}

}  // namespace

std::string crate_table_json(const CrateTableHeader& header, const CrateIndex& index) {
  json files = json::array();
  for (const CrateFile& f : index.files) {
    if (f.target != "lib") continue;
    json items = json::array();
    const FileItems& table = f.items;
    for (std::size_t k = 0; k < table.items.size(); ++k) {
      const RustItem& it = table.items[k];
      json item = {{"kind", kind_name(it.kind)},
                   {"name", std::string(table.name(it))},
                   {"module", std::string(table.module(it))},
                   {"line", it.line},
                   {"anchor", table.anchor(k)},
                   {"self_type", std::string(table.self_type(k))},
                   {"trait", std::string(table.trait_name(k))},
                   {"public", it.is_public},
                   {"provided", it.provided}};
      if (it.parent != no_parent) item["parent"] = it.parent;
      items.push_back(std::move(item));
    }
    json uses = json::array();
    for (const UseName& u : table.uses) {
      uses.push_back({{"module", std::string(table.module(u))}, {"path", std::string(table.path(u))},
                      {"name", std::string(table.name(u))}, {"glob", u.glob}, {"line", u.line}});
    }
    files.push_back({{"page", f.page}, {"source", f.source}, {"module", f.module},
                     {"items", std::move(items)}, {"uses", std::move(uses)}});
  }
  const json table = {{"format", crate_table_format}, {"tool", "cargo-leafpress"}, {"package", header.package},
                      {"version", header.version},    {"name", index.name},        {"files", std::move(files)}};
  // Invalid UTF-8 cannot reach here (pages are of valid files), but a table
  // is written rather than the run stopped if it ever did.
  return table.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

CrateTable read_crate_table(std::string_view text) {
  CrateTable out;
  const json table = json::parse(text, nullptr, false);
  auto refuse = [&](std::string reason) {
    CrateTable bad;
    bad.error = std::move(reason);
    return bad;
  };
  if (table.is_discarded() || !table.is_object()) return refuse("not a table of links (not a JSON object)");
  std::string tool;
  if (!text_field(table, "tool", tool) || tool != "cargo-leafpress") return refuse("not a table cargo-leafpress wrote");
  const json* format = field(table, "format", json::value_t::number_unsigned);
  if (format == nullptr || format->get<std::size_t>() != crate_table_format) {
    return refuse("a table of another format (" + (format == nullptr ? std::string("none") : format->dump()) +
                  ", this program reads " + std::to_string(crate_table_format) + ")");
  }
  if (!text_field(table, "package", out.header.package) || !text_field(table, "version", out.header.version) ||
      !text_field(table, "name", out.index.name)) {
    return refuse("a table without its package, version or name");
  }
  const json* files = field(table, "files", json::value_t::array);
  if (files == nullptr) return refuse("a table without files");
  for (const json& f : *files) {
    CrateFile file;
    if (std::string error = read_file(f, file); !error.empty()) return refuse(std::move(error));
    out.index.files.push_back(std::move(file));
  }
  return out;
}

CrateItems read_crate_items(std::string_view text) {
  CrateItems out;
  auto refuse = [](std::string reason) {
    CrateItems bad;
    bad.error = std::move(reason);
    return bad;
  };
  const json table = json::parse(text, nullptr, false);
  if (table.is_discarded() || !table.is_object()) return refuse("not a table of items (not a JSON object)");
  const json* format = field(table, "format", json::value_t::number_unsigned);
  if (format == nullptr || format->get<std::size_t>() != 1) return refuse("a table of items of another format");
  const json* files = field(table, "files", json::value_t::array);
  const json* items = field(table, "items", json::value_t::array);
  if (!text_field(table, "package", out.package) || !text_field(table, "version", out.version) ||
      !text_field(table, "summary", out.summary) || files == nullptr || items == nullptr) {
    return refuse("a table of items without its package, version, summary, files or items");
  }
  std::map<std::string, std::size_t> file_of;
  for (const json& f : *files) {
    SearchFile file;
    if (!f.is_object() || !text_field(f, "href", file.href) || !text_field(f, "module", file.module)) {
      return refuse("a table of items with a file that is not one");
    }
    file_of.emplace(file.href, out.files.size());
    out.files.push_back(std::move(file));
  }
  for (const json& it : *items) {
    SiteItem item;
    std::string href;
    if (!it.is_object() || !text_field(it, "name", item.name) || !text_field(it, "kind", item.kind) ||
        !text_field(it, "module", item.module) || !text_field(it, "href", href) ||
        !text_field(it, "summary", item.summary)) {
      return refuse("a table of items with an item that is not one");
    }
    // Anchors hold no "#": the href is its file's, then the anchor.
    const std::size_t hash = href.find('#');
    const auto file = file_of.find(href.substr(0, hash));
    if (file == file_of.end()) return refuse("a table of items with an item on no file of it: " + href);
    item.file = file->second;
    if (hash != std::string::npos) item.anchor = href.substr(hash + 1);
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace page
