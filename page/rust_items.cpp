#include "page/rust_items.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "page/syntax_tree.h"

namespace page {
namespace {

// Where items stand: what the declaration list they are read from belongs to.
enum class Container { File, Module, Trait, Impl, Extern };

enum class Node : std::uint8_t {
  Other, Function, FunctionSignature, Struct, Union, Enum, Trait, Impl, Const, Static, TypeItem,
  AssociatedType, Mod, MacroDefinition, ForeignMod, Use, ExternCrate, FieldDeclaration,
  OrderedFields, EnumVariant, Visibility, UseList, ScopedUseList, UseAs, UseWildcard, MacroInvocation,
  TokenTree,
};

constexpr std::pair<std::string_view, Node> node_names[] = {
    {"function_item", Node::Function},        {"function_signature_item", Node::FunctionSignature},
    {"struct_item", Node::Struct},            {"union_item", Node::Union},
    {"enum_item", Node::Enum},                {"trait_item", Node::Trait},
    {"impl_item", Node::Impl},                {"const_item", Node::Const},
    {"static_item", Node::Static},            {"type_item", Node::TypeItem},
    {"associated_type", Node::AssociatedType}, {"mod_item", Node::Mod},
    {"macro_definition", Node::MacroDefinition}, {"foreign_mod_item", Node::ForeignMod},
    {"use_declaration", Node::Use},           {"extern_crate_declaration", Node::ExternCrate},
    {"field_declaration", Node::FieldDeclaration}, {"ordered_field_declaration_list", Node::OrderedFields},
    {"enum_variant", Node::EnumVariant},      {"visibility_modifier", Node::Visibility},
    {"use_list", Node::UseList},              {"scoped_use_list", Node::ScopedUseList},
    {"use_as_clause", Node::UseAs},           {"use_wildcard", Node::UseWildcard},
    {"macro_invocation", Node::MacroInvocation}, {"token_tree", Node::TokenTree},
};

// Words that start an item: a macro call's body with one of them at its top
// may be read as items.
constexpr std::string_view item_words[] = {"fn",   "struct", "enum", "union", "trait",       "impl",  "mod",
                                           "const", "static", "type", "use",   "macro_rules", "extern"};

// How deep macro calls inside macro calls are read for items.
constexpr int max_macro_depth = 8;

struct Tables {
  std::vector<Node> nodes;  // by symbol
  TSFieldId name = 0, body = 0, type = 0, trait = 0, path = 0, alias = 0, argument = 0, list = 0, value = 0;
};

const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    const TSLanguage* language = rust_language();
    const std::uint32_t count = ts_language_symbol_count(language);
    t.nodes.resize(count, Node::Other);
    for (TSSymbol s = 0; s < count; ++s) {
      if (ts_language_symbol_type(language, s) != TSSymbolTypeRegular) continue;
      const std::string_view name = ts_language_symbol_name(language, s);
      for (const auto& [n, node] : node_names)
        if (name == n) t.nodes[s] = node;
    }
    const auto field = [&](const char* name) {
      return ts_language_field_id_for_name(language, name, static_cast<std::uint32_t>(std::strlen(name)));
    };
    t.name = field("name");
    t.body = field("body");
    t.type = field("type");
    t.trait = field("trait");
    t.path = field("path");
    t.alias = field("alias");
    t.argument = field("argument");
    t.list = field("list");
    t.value = field("value");
    return t;
  }();
  return built;
}

// Calls f on each named child, in order. Through a cursor: reaching the
// i-th child by index walks the i before it, and a file has thousands.
template <typename F>
void for_each_named_child(TSNode n, F f) {
  TSTreeCursor cursor = ts_tree_cursor_new(n);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      const TSNode child = ts_tree_cursor_current_node(&cursor);
      if (ts_node_is_named(child)) f(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
}

struct Reader {
  const Tables& t;
  std::string_view source;
  FileItems& out;
  int macro_depth = 0;
  // Macro bodies are parsed again, nested ones again inside those: in all at
  // most twice the text, so that neither the time nor the trees alive at
  // once grow past three times the text's (a `cfg_if!` in a `cfg_if!` takes
  // its inner body twice).
  std::size_t macro_bytes_left = 2 * source.size();

  Node node_of(TSNode n) const {
    const TSSymbol s = ts_node_symbol(n);
    return s < t.nodes.size() ? t.nodes[s] : Node::Other;
  }

  std::string_view text(TSNode n) const {
    const std::uint32_t start = ts_node_start_byte(n), end = ts_node_end_byte(n);
    return end > start && end <= source.size() ? source.substr(start, end - start) : std::string_view();
  }

  // A name as rustdoc spells it: without the raw identifier's "r#".
  std::string name_of(TSNode n) const {
    std::string_view name = text(n);
    if (name.starts_with("r#")) name.remove_prefix(2);
    return std::string(name);
  }

  // Text with its whitespace runs made one space (or none around "::", "<", ">" and ",").
  std::string compact(std::string_view s) const {
    std::string done;
    bool space = false;
    for (const char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        space = true;
        continue;
      }
      if (space && !done.empty() && c != ':' && c != '<' && c != '>' && c != ',' && done.back() != ':' &&
          done.back() != '<') {
        done += ' ';
      }
      space = false;
      done += c;
    }
    return done;
  }

  bool is_public(TSNode n) const {
    // Visibility comes first, before the item's keyword.
    const std::uint32_t count = std::min<std::uint32_t>(ts_node_named_child_count(n), 2);
    for (std::uint32_t i = 0; i < count; ++i)
      if (node_of(ts_node_named_child(n, i)) == Node::Visibility) return true;
    return false;
  }

  std::size_t add(ItemKind kind, std::string name, TSNode at, const std::string& module, std::size_t parent,
                  bool pub) {
    RustItem item;
    item.kind = kind;
    item.name = std::move(name);
    item.module = module;
    item.parent = parent;
    item.line = ts_node_start_point(at).row + 1;
    item.is_public = pub;
    out.items.push_back(std::move(item));
    return out.items.size() - 1;
  }

  std::size_t add_named(ItemKind kind, TSNode n, const std::string& module, std::size_t parent) {
    const TSNode name = ts_node_child_by_field_id(n, t.name);
    // `const _: () = ...;` names nothing.
    if (ts_node_is_null(name) || text(name) == "_") return no_parent;
    return add(kind, name_of(name), name, module, parent, is_public(n));
  }

  void fields(TSNode body, const std::string& module, std::size_t parent) {
    if (ts_node_is_null(body)) return;
    if (node_of(body) == Node::OrderedFields) {
      // A tuple struct's fields are its types, numbered.
      const std::uint32_t count = ts_node_child_count(body);
      std::size_t index = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        const char* field = ts_node_field_name_for_child(body, i);
        if (field == nullptr || std::strcmp(field, "type") != 0) continue;
        add(ItemKind::StructField, std::to_string(index++), ts_node_child(body, i), module, parent, false);
      }
      return;
    }
    for_each_named_child(body, [&](TSNode field) {
      if (node_of(field) == Node::FieldDeclaration) add_named(ItemKind::StructField, field, module, parent);
    });
  }

  void variants(TSNode body, const std::string& module, std::size_t parent) {
    if (ts_node_is_null(body)) return;
    for_each_named_child(body, [&](TSNode v) {
      if (node_of(v) == Node::EnumVariant) add_named(ItemKind::Variant, v, module, parent);
    });
  }

  // The last path segment of a type, without its generics: "Foo" of `x::Foo<T>`, `&'a Foo`.
  std::string last_segment(std::string_view type) const {
    std::size_t depth = 0;
    std::string_view cut = type;
    for (std::size_t i = 0; i < type.size(); ++i) {
      if (type[i] == '<') {
        if (depth++ == 0) {
          cut = type.substr(0, i);
          break;
        }
      }
    }
    const std::size_t colons = cut.rfind("::");
    if (colons != std::string_view::npos) cut.remove_prefix(colons + 2);
    while (!cut.empty() && (cut.front() == '&' || cut.front() == '*' || cut.front() == ' ' || cut.front() == '(' ||
                            cut.front() == '[' || cut.front() == '\'')) {
      if (cut.front() == '\'') {
        const std::size_t space = cut.find(' ');
        cut = space == std::string_view::npos ? std::string_view() : cut.substr(space);
      } else {
        cut.remove_prefix(1);
      }
    }
    if (cut.starts_with("mut ")) cut.remove_prefix(4);
    if (cut.starts_with("dyn ")) cut.remove_prefix(4);
    std::size_t end = 0;
    while (end < cut.size() && cut[end] != ' ' && cut[end] != ']' && cut[end] != ')' && cut[end] != ';') ++end;
    return std::string(cut.substr(0, end));
  }

  std::string without_generics(std::string_view path) const {
    const std::size_t lt = path.find('<');
    return compact(lt == std::string_view::npos ? path : path.substr(0, lt));
  }

  void impl(TSNode n, const std::string& module, std::size_t parent) {
    const TSNode type = ts_node_child_by_field_id(n, t.type);
    const TSNode trait = ts_node_child_by_field_id(n, t.trait);
    const TSNode body = ts_node_child_by_field_id(n, t.body);
    // The header: from after the impl's generics (or "impl") to the body or `where`.
    std::uint32_t from = ts_node_start_byte(n);
    const std::uint32_t count = ts_node_child_count(n);
    for (std::uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_child(n, i);
      const std::string_view kind = ts_node_type(child);
      if (kind == "impl" || kind == "type_parameters") from = ts_node_end_byte(child);
    }
    std::uint32_t to = ts_node_is_null(type) ? from : ts_node_end_byte(type);
    if (to < from) to = from;
    std::size_t index = add(ItemKind::Impl, compact(source.substr(from, to - from)), n, module, parent, false);
    if (!ts_node_is_null(type)) out.items[index].self_type = last_segment(compact(text(type)));
    if (!ts_node_is_null(trait)) out.items[index].trait_name = without_generics(text(trait));
    if (!ts_node_is_null(body)) declarations(body, Container::Impl, module, index);
  }

  void use_tree(TSNode n, const std::string& prefix, const std::string& module, std::size_t line) {
    const Node kind = node_of(n);
    const auto push = [&](std::string path, std::string name, bool glob) {
      out.uses.push_back({module, std::move(path), std::move(name), glob, line});
    };
    const auto joined = [&](std::string_view path) { return prefix + compact(path); };
    const auto last = [](const std::string& path) {
      const std::size_t colons = path.rfind("::");
      return colons == std::string::npos ? path : path.substr(colons + 2);
    };
    switch (kind) {
      case Node::UseAs: {
        const TSNode path = ts_node_child_by_field_id(n, t.path);
        const TSNode alias = ts_node_child_by_field_id(n, t.alias);
        if (ts_node_is_null(path) || ts_node_is_null(alias)) return;
        push(joined(text(path)), name_of(alias), false);
        return;
      }
      case Node::UseWildcard: {
        std::string path = joined(text(n));
        while (!path.empty() && (path.back() == '*' || path.back() == ':')) path.pop_back();
        push(std::move(path), "", true);
        return;
      }
      case Node::UseList: {
        for_each_named_child(n, [&](TSNode child) { use_tree(child, prefix, module, line); });
        return;
      }
      case Node::ScopedUseList: {
        const TSNode path = ts_node_child_by_field_id(n, t.path);
        const TSNode list = ts_node_child_by_field_id(n, t.list);
        if (ts_node_is_null(list)) return;
        const std::string inner = ts_node_is_null(path) ? prefix : joined(text(path)) + "::";
        use_tree(list, inner, module, line);
        return;
      }
      default: {
        const std::string_view type = ts_node_type(n);
        if (type == "line_comment" || type == "block_comment" || type == "attribute_item") return;
        if (type == "self" && !prefix.empty()) {
          // `use a::b::{self}` brings in b.
          std::string path = prefix.substr(0, prefix.size() - 2);
          std::string name = last(path);
          push(std::move(path), std::move(name), false);
          return;
        }
        std::string path = joined(text(n));
        std::string name = last(path);
        if (name.starts_with("r#")) name.erase(0, 2);
        push(std::move(path), std::move(name), false);
        return;
      }
    }
  }

  // The inside of a delimited token tree, without its delimiters.
  static TSRange inside(TSNode tree) {
    const std::uint32_t count = ts_node_child_count(tree);
    const TSNode open = ts_node_child(tree, 0), close = ts_node_child(tree, count - 1);
    return {ts_node_end_point(open), ts_node_start_point(close), ts_node_end_byte(open), ts_node_start_byte(close)};
  }

  // A macro call where items stand is most often items written in its body
  // (`ast_struct! { pub struct A {..} }`, `pin_project! {..}`), or in the
  // braces of `cfg_if! { if #[cfg(x)] {..} else {..} }`; rustdoc sees what
  // it expands to, so its body is read as items, in place: the lines stay.
  void macro_call(TSNode call, Container container, const std::string& module, std::size_t parent) {
    if (macro_depth >= max_macro_depth) return;
    const std::uint32_t count = ts_node_named_child_count(call);
    if (count == 0) return;
    const TSNode body = ts_node_named_child(call, count - 1);
    const std::uint32_t tokens = ts_node_child_count(body);
    if (node_of(body) != Node::TokenTree || tokens < 2) return;
    std::vector<TSRange> ranges;
    const std::string_view first = ts_node_type(ts_node_child(body, 1));
    if (first == "if") {
      for (std::uint32_t i = 1; i + 1 < tokens; ++i) {
        const TSNode child = ts_node_child(body, i);
        if (node_of(child) == Node::TokenTree && text(child).starts_with('{') && ts_node_child_count(child) > 2) {
          ranges.push_back(inside(child));
        }
      }
    } else {
      bool has_item = false;
      for (std::uint32_t i = 1; i + 1 < tokens && !has_item; ++i) {
        const TSNode child = ts_node_child(body, i);
        const std::string_view word = ts_node_is_named(child) ? text(child) : ts_node_type(child);
        has_item = std::find(std::begin(item_words), std::end(item_words), word) != std::end(item_words);
      }
      if (has_item) ranges.push_back(inside(body));
    }
    if (ranges.empty()) return;
    std::size_t bytes = 0;
    for (const TSRange& r : ranges) bytes += r.end_byte - r.start_byte;
    if (bytes > macro_bytes_left) return;
    macro_bytes_left -= bytes;
    const SyntaxTree inner = parse_rust_ranges(source, ranges);
    if (!inner) return;
    ++macro_depth;
    declarations(ts_tree_root_node(inner.get()), container, module, parent);
    --macro_depth;
  }

  void declarations(TSNode list, Container container, const std::string& module, std::size_t parent) {
    for_each_named_child(list, [&](TSNode n) { declaration(n, container, module, parent); });
  }

  // In a macro call's body, an item the grammar could not follow is most
  // often the macro's own syntax; a `struct Flags: u32 { const A = 1; }` of
  // bitflags! is kept as the struct and its consts.
  void flags_struct(TSNode n, const std::string& module, std::size_t parent) {
    // The name as written after `struct`: the grammar may have put it in an error.
    std::size_t from = std::string_view::npos;
    const std::uint32_t count = ts_node_child_count(n);
    for (std::uint32_t k = 0; k < count && from == std::string_view::npos; ++k) {
      const TSNode child = ts_node_child(n, k);
      if (std::strcmp(ts_node_type(child), "struct") == 0) from = ts_node_end_byte(child);
    }
    if (from == std::string_view::npos) return;
    while (from < source.size() && (source[from] == ' ' || source[from] == '\t')) ++from;
    std::size_t to = from;
    while (to < source.size() && ident_byte(source[to])) ++to;
    if (to == from) return;
    const std::size_t at = add(ItemKind::Struct, std::string(source.substr(from, to - from)), n, module, parent,
                               is_public(n));
    out.items[at].line += static_cast<std::size_t>(std::count(source.begin() + ts_node_start_byte(n),
                                                              source.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
    const std::size_t open = source.find('{', to);
    if (open == std::string_view::npos) return;
    std::size_t line = out.items[at].line - 1 +
                       static_cast<std::size_t>(std::count(source.begin() + static_cast<std::ptrdiff_t>(from),
                                                           source.begin() + static_cast<std::ptrdiff_t>(open), '\n'));
    int depth = 0;
    for (std::size_t i = open; i < source.size(); ++i) {
      const char c = source[i];
      if (c == '\n') {
        ++line;
      } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
        while (i + 1 < source.size() && source[i + 1] != '\n') ++i;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) return;
      } else if (depth == 1 && source.substr(i).starts_with("const ") && (i == 0 || !ident_byte(source[i - 1]))) {
        std::size_t word = i + 6;
        while (word < source.size() && (source[word] == ' ' || source[word] == '\t')) ++word;
        std::size_t end = word;
        while (end < source.size() && ident_byte(source[end])) ++end;
        if (end == word) continue;
        RustItem item;
        item.kind = ItemKind::AssocConst;
        item.name = std::string(source.substr(word, end - word));
        item.module = module;
        item.parent = at;
        item.line = line + 1;
        item.is_public = true;
        out.items.push_back(std::move(item));
        i = end - 1;
      }
    }
  }

  static bool ident_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  void declaration(TSNode n, Container container, const std::string& module, std::size_t parent) {
    if (macro_depth > 0 && ts_node_has_error(n)) {
      if (node_of(n) == Node::Struct) flags_struct(n, module, parent);
      return;
    }
    {
      switch (node_of(n)) {
        case Node::Function:
        case Node::FunctionSignature: {
          const ItemKind kind = container == Container::Impl    ? ItemKind::Method
                                : container == Container::Trait ? ItemKind::TyMethod
                                                                : ItemKind::Function;
          const std::size_t at = add_named(kind, n, module, parent);
          if (at != no_parent && container == Container::Trait) out.items[at].provided = node_of(n) == Node::Function;
          break;
        }
        case Node::Struct:
        case Node::Union: {
          const std::size_t at =
              add_named(node_of(n) == Node::Struct ? ItemKind::Struct : ItemKind::Union, n, module, parent);
          if (at != no_parent) fields(ts_node_child_by_field_id(n, t.body), module, at);
          break;
        }
        case Node::Enum: {
          const std::size_t at = add_named(ItemKind::Enum, n, module, parent);
          if (at != no_parent) variants(ts_node_child_by_field_id(n, t.body), module, at);
          break;
        }
        case Node::Trait: {
          const std::size_t at = add_named(ItemKind::Trait, n, module, parent);
          const TSNode body = ts_node_child_by_field_id(n, t.body);
          if (at != no_parent && !ts_node_is_null(body)) declarations(body, Container::Trait, module, at);
          break;
        }
        case Node::Impl:
          impl(n, module, parent);
          break;
        case Node::Const: {
          const bool assoc = container == Container::Trait || container == Container::Impl;
          const std::size_t at = add_named(assoc ? ItemKind::AssocConst : ItemKind::Const, n, module, parent);
          if (at != no_parent && container == Container::Trait) {
            out.items[at].provided = !ts_node_is_null(ts_node_child_by_field_id(n, t.value));
          }
          break;
        }
        case Node::Static:
          add_named(ItemKind::Static, n, module, parent);
          break;
        case Node::TypeItem:
        case Node::AssociatedType: {
          const bool assoc = container == Container::Trait || container == Container::Impl;
          const std::size_t at = add_named(assoc ? ItemKind::AssocType : ItemKind::TypeAlias, n, module, parent);
          const TSNode type = ts_node_child_by_field_id(n, t.type);
          if (at != no_parent && !assoc && !ts_node_is_null(type)) {
            out.items[at].self_type = last_segment(compact(text(type)));
          }
          break;
        }
        case Node::Mod: {
          const std::size_t at = add_named(ItemKind::Module, n, module, parent);
          const TSNode body = ts_node_child_by_field_id(n, t.body);
          if (at != no_parent && !ts_node_is_null(body)) {
            const std::string inner = module.empty() ? out.items[at].name.str() : module + "::" + out.items[at].name;
            declarations(body, Container::Module, inner, at);
          }
          break;
        }
        case Node::MacroDefinition:
          add_named(ItemKind::Macro, n, module, parent);
          break;
        case Node::ForeignMod: {
          const TSNode body = ts_node_child_by_field_id(n, t.body);
          if (!ts_node_is_null(body)) declarations(body, Container::Extern, module, parent);
          break;
        }
        case Node::Use: {
          const TSNode argument = ts_node_child_by_field_id(n, t.argument);
          if (!ts_node_is_null(argument)) use_tree(argument, "", module, ts_node_start_point(n).row + 1);
          break;
        }
        case Node::MacroInvocation:
          if (container == Container::File || container == Container::Module) macro_call(n, container, module, parent);
          break;
        case Node::ExternCrate: {
          const TSNode name = ts_node_child_by_field_id(n, t.name);
          const TSNode alias = ts_node_child_by_field_id(n, t.alias);
          if (ts_node_is_null(name)) break;
          const std::string crate = name_of(name);
          out.uses.push_back(
              {module, crate, ts_node_is_null(alias) ? crate : name_of(alias), false, ts_node_start_point(n).row + 1});
          break;
        }
        default:
          break;
      }
    }
  }
};

std::string_view anchor_word(const RustItem& item) {
  switch (item.kind) {
    case ItemKind::Function: return "fn";
    case ItemKind::Method: return "method";
    case ItemKind::TyMethod: return item.provided ? "method" : "tymethod";
    case ItemKind::Struct: return "struct";
    case ItemKind::StructField: return "structfield";
    case ItemKind::Enum: return "enum";
    case ItemKind::Variant: return "variant";
    case ItemKind::Union: return "union";
    case ItemKind::Trait: return "trait";
    case ItemKind::Impl: return "impl";
    case ItemKind::Const: return "constant";
    case ItemKind::AssocConst: return "associatedconstant";
    case ItemKind::Static: return "static";
    case ItemKind::TypeAlias: return "type";
    case ItemKind::AssocType: return "associatedtype";
    case ItemKind::Module: return "mod";
    case ItemKind::Macro: return "macro";
  }
  return "item";
}

// Bytes an anchor keeps; the rest become "-", as the page's ids do.
void append_anchor_text(std::string_view text, std::string& out) {
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '.';
    if (keep) {
      out += c;
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
}

std::string base_anchor(const FileItems& items, const RustItem& item) {
  std::string anchor;
  for (const char c : item.module) anchor += c == ':' ? '.' : c;
  // "a::b" became "a..b": one dot between segments.
  std::string module;
  for (std::size_t i = 0; i < anchor.size(); ++i)
    if (!(anchor[i] == '.' && i + 1 < anchor.size() && anchor[i + 1] == '.')) module += anchor[i];
  anchor.clear();
  if (!module.empty()) {
    append_anchor_text(module, anchor);
    anchor += '.';
  }
  const RustItem* parent = item.parent == no_parent ? nullptr : &items.items[item.parent];
  if (parent != nullptr && parent->kind == ItemKind::Module) parent = nullptr;
  if (item.kind == ItemKind::Impl) {
    anchor += "impl-";
    append_anchor_text(item.name, anchor);
    return anchor;
  }
  if (parent != nullptr && parent->kind == ItemKind::Impl) {
    append_anchor_text(parent->self_type, anchor);
    anchor += '.';
    if (!parent->trait_name.empty()) {
      const std::size_t colons = parent->trait_name.rfind("::");
      append_anchor_text(colons == std::string::npos ? parent->trait_name.view() : parent->trait_name.substr(colons + 2),
                         anchor);
      anchor += '.';
    }
  } else if (parent != nullptr) {
    append_anchor_text(parent->name, anchor);
    anchor += '.';
  }
  anchor += anchor_word(item);
  anchor += '.';
  append_anchor_text(item.name, anchor);
  return anchor;
}

}  // namespace

std::string_view item_kind_label(ItemKind kind) {
  switch (kind) {
    case ItemKind::Function: return "fn";
    case ItemKind::Method: return "method";
    case ItemKind::TyMethod: return "method";
    case ItemKind::Struct: return "struct";
    case ItemKind::StructField: return "field";
    case ItemKind::Enum: return "enum";
    case ItemKind::Variant: return "variant";
    case ItemKind::Union: return "union";
    case ItemKind::Trait: return "trait";
    case ItemKind::Impl: return "impl";
    case ItemKind::Const: return "const";
    case ItemKind::AssocConst: return "const";
    case ItemKind::Static: return "static";
    case ItemKind::TypeAlias: return "type";
    case ItemKind::AssocType: return "type";
    case ItemKind::Module: return "mod";
    case ItemKind::Macro: return "macro";
  }
  return "item";
}

void append_rust_items(const TSTree* tree, std::string_view piece, std::size_t first_line, FileItems& items) {
  if (tree == nullptr) return;
  const std::size_t first_item = items.items.size(), first_use = items.uses.size();
  Reader reader{tables(), piece, items};
  reader.declarations(ts_tree_root_node(tree), Container::File, "", no_parent);
  for (std::size_t k = first_item; k < items.items.size(); ++k) {
    RustItem& item = items.items[k];
    item.line += first_line - 1;
  }
  for (std::size_t k = first_use; k < items.uses.size(); ++k) items.uses[k].line += first_line - 1;
}

void assign_item_anchors(FileItems& items) {
  std::unordered_map<std::string, unsigned> seen;
  for (RustItem& item : items.items) {
    std::string anchor = base_anchor(items, item);
    const unsigned n = ++seen[anchor];
    if (n > 1) {
      // A later item could itself be named like "x-2"; go on until free.
      std::string suffixed;
      unsigned k = n;
      do {
        suffixed = anchor + "-" + std::to_string(k++);
      } while (seen.contains(suffixed));
      seen[suffixed] = 1;
      anchor = std::move(suffixed);
    }
    item.anchor = std::move(anchor);
  }
}

FileItems rust_items_of_tree(const TSTree* tree, std::string_view source) {
  FileItems items;
  append_rust_items(tree, source, 1, items);
  assign_item_anchors(items);
  return items;
}

}  // namespace page
