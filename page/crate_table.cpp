/*
 * Writes a crate's items and use declarations as a JSON table and reads such a table back, and
 * also reads a second kind of JSON table that holds items by page link. The writer builds its text
 * by hand, piece by piece into a sink, while both readers parse the whole document first and then
 * walk it. Every read of a member goes through small helpers that check both presence and type, so
 * a malformed table ends in a reason held in the result's error text. Items name their parents,
 * and uses and items their modules, by position, so the order of the arrays is part of the data.
 */
#include "page/crate_table.h"

#include <nlohmann/json.hpp>

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <utility>

#include "common/unicode.h"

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

// A kind without a row in the list is written as "fn" and would read back as a function, so a new
// kind needs its row.
std::string_view kind_name(ItemKind kind) {
  for (const auto& [k, name] : kind_names)
    if (k == kind) return name;
  return "fn";
}

// Leaves the kind untouched when the name is unknown; the caller then refuses the item.
bool kind_of(std::string_view name, ItemKind& kind) {
  for (const auto& [k, n] : kind_names) {
    if (n == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Null when the key is absent or its value has another type: for an unsigned number 12 passes,
// while -1, 12.0 and "12" do not. The pointer is into the parsed document and lasts only as long
// as that does.
const json* field(const json& object, const char* key, json::value_t type) {
  const auto at = object.find(key);
  if (at == object.end()) return nullptr;
  // Numbers in the file are never negative; nlohmann reads them unsigned.
  if (type == json::value_t::number_unsigned ? !at->is_number_unsigned() : at->type() != type) return nullptr;
  return &*at;
}

// Copies the text out, and leaves the target as it was on failure.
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
  // The object test stands first so that nothing is looked up in a value that is not an object. On
  // failure the file may be half filled; the caller drops it.
  if (!in.is_object() || !text_field(in, "page", file.page) || !text_field(in, "source", file.source) ||
      !text_field(in, "module", file.module)) {
    return "a file without its page, source or module";
  }
  // The table holds no target, since the writer puts only "lib" files in it, so it is set again
  // here.
  file.target = "lib";
  const json* items = field(in, "items", json::value_t::array);
  const json* uses = field(in, "uses", json::value_t::array);
  // Both arrays must be there, though either may be empty.
  if (items == nullptr || uses == nullptr) return file.page + ": no items or uses";
  FileItems& table = file.items;
  std::map<std::string, std::uint32_t> modules;
  // Each distinct module path is added to the table once. The placeholder 0 is replaced by the
  // real number at the first sight of a path, and items and uses share the map, so the same path
  // gives the same number in both.
  const auto module_of = [&](const std::string& path) {
    const auto [at, added] = modules.try_emplace(path, 0);
    if (added) at->second = table.add_module(path);
    return at->second;
  };
  // Runs parallel to the table's items, one entry for each, until all items are in and the anchors
  // can be compared.
  std::vector<std::string> anchors;
  for (const json& it : *items) {
    RustItem item;
    std::string kind, name, module, anchor, self_type, trait;
    std::size_t parent = 0, line = 0;
    // The line is read at full width and checked before it is narrowed to 32 bits below.
    if (!it.is_object() || !text_field(it, "kind", kind) || !kind_of(kind, item.kind) ||
        !text_field(it, "name", name) || !text_field(it, "module", module) ||
        !text_field(it, "anchor", anchor) || !text_field(it, "self_type", self_type) ||
        !text_field(it, "trait", trait) || !number_field(it, "line", line) || line > UINT32_MAX ||
        !flag_field(it, "public", item.is_public) || !flag_field(it, "provided", item.provided)) {
      return file.page + ": an item that is not one";
    }
    // A parent comes before its children, as the resolver expects.
    if (number_field(it, "parent", parent)) {
      // The size is the count of items read so far, so the fourth item may name 0, 1 or 2 as its
      // parent, but neither itself nor a later one.
      if (parent >= table.items.size()) return file.page + ": an item whose parent is not before it";
      item.parent = static_cast<std::uint32_t>(parent);
    } else if (it.contains("parent")) {
      // An item with no parent member is fine, as the writer omits it then; a parent that is there
      // but not an unsigned number is refused, not taken as absent.
      return file.page + ": an item that is not one";
    }
    item.line = static_cast<std::uint32_t>(line);
    item.name = table.add_text(name);
    item.module = module_of(module);
    table.items.push_back(item);
    // The facts are tied to the item's position, so the item has to be pushed first. For other
    // kinds the two texts must still be present but are not stored.
    if (item.kind == ItemKind::Impl || item.kind == ItemKind::TypeAlias) {
      table.add_type_facts(static_cast<std::uint32_t>(table.items.size() - 1), self_type, trait);
    }
    anchors.push_back(std::move(anchor));
  }
  // Anchors as the items make them, unless the table says otherwise.
  assign_item_anchors(table);
  // Only the differences are kept: if items 0 and 1 have the anchors worked out above and item 2
  // has another, one pair for item 2 is stored.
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
  // Comes after the last item, use and text has been added.
  size_file_items_exactly(table);
  // An empty reason means the file was read.
  return {};
}

}  // namespace

namespace {

// A string as the JSON library writes it (no ASCII escapes for UTF-8, the
// short escapes, \u00xx for the other control bytes), so that a streamed
// table is the one a whole document would have been. Text that is not UTF-8
// (never from a page, which needs it) goes through the library itself,
// which writes its replacement character.
void append_table_string(std::string_view text, std::string& out) {
  // The library's default is to throw on bytes that are not UTF-8, hence the replacing handler.
  if (!common::is_valid_utf8(text)) {
    out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the control byte
    // test below and index the hex digits out of range.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c <= 0x1F) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// `"key":` and the string, as a member of an object the library writes.
void append_text_member(std::string_view key, std::string_view value, std::string& out) {
  // The key is not escaped, so it must hold no quote, backslash or control byte; the callers pass
  // plain literals.
  out += '"';
  out += key;
  out += "\":";
  append_table_string(value, out);
}

void append_number_member(std::string_view key, std::size_t value, std::string& out) {
  out += '"';
  out += key;
  out += "\":";
  out += std::to_string(value);
}

void append_flag_member(std::string_view key, bool value, std::string& out) {
  out += '"';
  out += key;
  out += "\":";
  out += value ? "true" : "false";
}

}  // namespace

// The members in the library's order, which is that of their keys.
void write_crate_table(const CrateTableHeader& header, const CrateIndex& index, TextSink& sink) {
  // This is the sink's own buffer, so whatever is appended here is what spill gets to work on.
  std::string& out = sink.text;
  out += "{\"files\":[";
  // A flag and not the index decides on the comma: when the first file is skipped for its target,
  // the second must still open without one.
  bool first_file = true;
  for (const CrateFile& f : index.files) {
    if (f.target != "lib") continue;
    out += first_file ? "{\"items\":[" : ",{\"items\":[";
    first_file = false;
    const FileItems& table = f.items;
    for (std::size_t i = 0; i < table.items.size(); ++i) {
      const RustItem& it = table.items[i];
      out += i == 0 ? "{" : ",{";
      // A new member belongs at its sorted place, as "parent" comes before "provided" and
      // "provided" before "public"; otherwise the text no longer matches what the library would
      // write.
      append_text_member("anchor", table.anchor(i), out);
      out += ',';
      append_text_member("kind", kind_name(it.kind), out);
      out += ',';
      append_number_member("line", it.line, out);
      out += ',';
      append_text_member("module", table.module(it), out);
      out += ',';
      append_text_member("name", table.name(it), out);
      out += ',';
      // Left out rather than written as 0, because 0 is the position of a real parent.
      if (it.parent != no_parent) {
        append_number_member("parent", it.parent, out);
        out += ',';
      }
      append_flag_member("provided", it.provided, out);
      out += ',';
      append_flag_member("public", it.is_public, out);
      out += ',';
      append_text_member("self_type", table.self_type(i), out);
      out += ',';
      append_text_member("trait", table.trait_name(i), out);
      out += '}';
      // Called after each whole item, and after each use below, so that a streamed table need not
      // pile up in memory.
      spill(sink);
    }
    out += "],";
    append_text_member("module", f.module, out);
    out += ',';
    append_text_member("page", f.page, out);
    out += ',';
    append_text_member("source", f.source, out);
    out += ",\"uses\":[";
    for (std::size_t u = 0; u < table.uses.size(); ++u) {
      const UseName& use = table.uses[u];
      out += u == 0 ? "{" : ",{";
      append_flag_member("glob", use.glob, out);
      out += ',';
      append_number_member("line", use.line, out);
      out += ',';
      append_text_member("module", table.module(use), out);
      out += ',';
      append_text_member("name", table.name(use), out);
      out += ',';
      append_text_member("path", table.path(use), out);
      out += '}';
      spill(sink);
    }
    out += "]}";
  }
  out += "],";
  append_number_member("format", static_cast<std::size_t>(crate_table_format), out);
  out += ',';
  append_text_member("name", index.name, out);
  out += ',';
  append_text_member("package", header.package, out);
  out += ',';
  // The reader refuses a table whose tool is any other text, so the two literals must stay the
  // same.
  append_text_member("tool", "cargo-leafpress", out);
  out += ',';
  append_text_member("version", header.version, out);
  out += "}\n";
}

std::string crate_table_json(const CrateTableHeader& header, const CrateIndex& index) {
  TextSink sink;
  write_crate_table(header, index, sink);
  // The text is a member of a local, which a plain return would copy, hence the explicit move.
  return std::move(sink.text);
}

CrateTable read_crate_table(std::string_view text) {
  CrateTable out;
  // With exceptions turned off, broken JSON comes back as a discarded value, tested below.
  const json table = json::parse(text, nullptr, false);
  // Starts from a fresh result, so a caller never sees the part read before the error.
  auto refuse = [&](std::string reason) {
    CrateTable bad;
    bad.error = std::move(reason);
    return bad;
  };
  if (table.is_discarded() || !table.is_object()) return refuse("not a table of links (not a JSON object)");
  std::string tool;
  // Tested before the format, so that JSON from elsewhere is reported as foreign and not as a
  // table of another format.
  if (!text_field(table, "tool", tool) || tool != "cargo-leafpress") return refuse("not a table cargo-leafpress wrote");
  const json* format = field(table, "format", json::value_t::number_unsigned);
  // A format that is missing or not an unsigned number is reported as "none"; a number that
  // differs is quoted in the message.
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
    // One bad file refuses the whole table, not just that file.
    if (std::string error = read_file(f, file); !error.empty()) return refuse(std::move(error));
    out.index.files.push_back(std::move(file));
  }
  return out;
}

// Unlike the crate table, items here keep their kind as plain text, not checked against the known
// names, and find their file by link instead of being nested in it.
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
    // The size before the push is the position the file is about to get, and the link must be
    // copied before the file is moved from. When two files share a link the first keeps it, and
    // items go to that one.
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
    // For "a/b.html#x" this looks up "a/b.html". Without a "#" the position is npos and the whole
    // link is looked up.
    const auto file = file_of.find(href.substr(0, hash));
    if (file == file_of.end()) return refuse("a table of items with an item on no file of it: " + href);
    item.file = file->second;
    // The test matters: npos plus one wraps to 0, which would make the whole link the anchor.
    if (hash != std::string::npos) item.anchor = href.substr(hash + 1);
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace page
