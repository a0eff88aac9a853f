/*
 * Turns tree-sitter's syntax tree of Rust source into flat lists of items, imports and type facts,
 * and derives the anchor of each item. append_rust_items runs a Reader over the root's children;
 * its declaration method picks a case by node kind and recurses into modules, traits, impls and
 * macro bodies. Names are offsets into one shared text, and parents and modules are numbers, so
 * lists read from several pieces can be joined by shifting them. Type facts, given anchors and
 * anchor numbers must stay sorted by item, because they are found by binary search. Anchors are
 * rebuilt on demand, and assign_item_anchors must see the complete list first, since it numbers
 * the repeats.
 */
#include "page/rust_items.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "page/syntax_tree.h"

namespace page {
namespace {

// Where items stand: what the declaration list they are read from belongs to.
enum class Container { File, Module, Trait, Impl, Extern };

// The grammar's node kinds that the reader tells apart; a kind without an entry in node_names
// becomes Other and is passed over or handled by its type name.
enum class Node : std::uint8_t {
  Other, Function, FunctionSignature, Struct, Union, Enum, Trait, Impl, Const, Static, TypeItem,
  AssociatedType, Mod, MacroDefinition, ForeignMod, Use, ExternCrate, FieldDeclaration,
  OrderedFields, EnumVariant, Visibility, UseList, ScopedUseList, UseAs, UseWildcard, MacroInvocation,
  TokenTree,
};

// The names must match the grammar's spelling exactly: a misspelt one raises no error, its nodes
// just stay Other.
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

// The grammar's names resolved once to numbers, so that reading a node takes an array lookup
// instead of string comparisons.
struct Tables {
  std::vector<Node> nodes;  // by symbol
  TSFieldId name = 0, body = 0, type = 0, trait = 0, path = 0, alias = 0, argument = 0, list = 0, value = 0;
};

// Built on the first call and shared by all threads afterwards; a static local is initialised once
// even when several threads arrive together, and nothing changes it later.
const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    const TSLanguage* language = rust_language();
    const std::uint32_t count = ts_language_symbol_count(language);
    t.nodes.resize(count, Node::Other);
    for (TSSymbol s = 0; s < count; ++s) {
      // Anonymous tokens such as keywords are symbols too; leaving them out keeps them from being
      // taken for an item's node.
      if (ts_language_symbol_type(language, s) != TSSymbolTypeRegular) continue;
      const std::string_view name = ts_language_symbol_name(language, s);
      for (const auto& [n, node] : node_names)
        if (name == n) t.nodes[s] = node;
    }
    // tree-sitter answers 0 for a field name the grammar does not have.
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

// Walks one tree and appends what it finds to `out`. Every node it is given must come from a parse
// of `source`, since names are cut from it by byte offset; trees of macro bodies qualify because
// they are parsed as ranges of the same text. Module 0 is the top of the file, and no_parent marks
// an item that nothing holds.
struct Reader {
  const Tables& t;
  std::string_view source;
  FileItems& out;
  int macro_depth = 0;
  std::size_t macro_end = 0;  // where the body of the macro call being read ends
  // Macro bodies are parsed again, nested ones again inside those: in all at
  // most twice the text, so that neither the time nor the trees alive at
  // once grow past three times the text's (a `cfg_if!` in a `cfg_if!` takes
  // its inner body twice).
  std::size_t macro_bytes_left = 2 * source.size();

  // tree-sitter's error nodes carry a symbol number past the end of the table, hence the range
  // check.
  Node node_of(TSNode n) const {
    const TSSymbol s = ts_node_symbol(n);
    return s < t.nodes.size() ? t.nodes[s] : Node::Other;
  }

  // An empty node, or one reaching past the source, gives an empty view instead of an out-of-range
  // cut.
  std::string_view text(TSNode n) const {
    const std::uint32_t start = ts_node_start_byte(n), end = ts_node_end_byte(n);
    return end > start && end <= source.size() ? source.substr(start, end - start) : std::string_view();
  }

  // A name as rustdoc spells it: without the raw identifier's "r#".
  std::string_view name_of(TSNode n) const {
    std::string_view name = text(n);
    if (name.starts_with("r#")) name.remove_prefix(2);
    return name;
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
      // A pending space is written only once the next character is known, so leading and trailing
      // whitespace vanish. It is kept after ">" and ",": "Foo < T > for Bar" becomes "Foo<T> for
      // Bar".
      if (space && !done.empty() && c != ':' && c != '<' && c != '>' && c != ',' && done.back() != ':' &&
          done.back() != '<') {
        done += ' ';
      }
      space = false;
      done += c;
    }
    return done;
  }

  // Any visibility modifier counts, so `pub(crate)` is public here just as `pub` is. Stopping
  // after two children spares a walk through the rest of the item.
  bool is_public(TSNode n) const {
    // Visibility comes first, before the item's keyword.
    const std::uint32_t count = std::min<std::uint32_t>(ts_node_named_child_count(n), 2);
    for (std::uint32_t i = 0; i < count; ++i)
      if (node_of(ts_node_named_child(n, i)) == Node::Visibility) return true;
    return false;
  }

  // Appends an item and returns its index, which its members then take as their parent. A parent
  // is therefore added before its children and has the smaller index. The line counts from 1
  // within the text parsed; append_rust_items shifts it to the file's.
  std::uint32_t add(ItemKind kind, std::string_view name, TSNode at, std::uint32_t module, std::uint32_t parent,
                    bool pub) {
    RustItem item;
    item.kind = kind;
    item.name = out.add_text(name);
    item.module = module;
    item.parent = parent;
    item.line = ts_node_start_point(at).row + 1;
    item.is_public = pub;
    out.items.push_back(item);
    return static_cast<std::uint32_t>(out.items.size() - 1);
  }

  // Adds an item whose name is in the grammar's "name" field, at the line of the name rather than
  // of the item's first word. Returns no_parent when there is nothing to list; callers must check
  // for that before they index out.items or read the members.
  std::uint32_t add_named(ItemKind kind, TSNode n, std::uint32_t module, std::uint32_t parent) {
    const TSNode name = ts_node_child_by_field_id(n, t.name);
    // `const _: () = ...;` names nothing.
    if (ts_node_is_null(name) || text(name) == "_") return no_parent;
    return add(kind, name_of(name), name, module, parent, is_public(n));
  }

  // Handles both shapes of body. A null body, as in `struct Unit;`, adds nothing.
  void fields(TSNode body, std::uint32_t module, std::uint32_t parent) {
    if (ts_node_is_null(body)) return;
    if (node_of(body) == Node::OrderedFields) {
      // A tuple struct's fields are its types, numbered.
      const std::uint32_t count = ts_node_child_count(body);
      std::uint32_t index = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        const char* field = ts_node_field_name_for_child(body, i);
        // Commas, parentheses and visibility modifiers are children as well; only those in the
        // "type" field advance the number, so `(pub u8, u16)` gives "0" and "1".
        if (field == nullptr || std::strcmp(field, "type") != 0) continue;
        add(ItemKind::StructField, std::to_string(index++), ts_node_child(body, i), module, parent, false);
      }
      return;
    }
    for_each_named_child(body, [&](TSNode field) {
      if (node_of(field) == Node::FieldDeclaration) add_named(ItemKind::StructField, field, module, parent);
    });
  }

  // Lists the variants by name; the fields a variant may hold are not read.
  void variants(TSNode body, std::uint32_t module, std::uint32_t parent) {
    if (ts_node_is_null(body)) return;
    for_each_named_child(body, [&](TSNode v) {
      if (node_of(v) == Node::EnumVariant) add_named(ItemKind::Variant, v, module, parent);
    });
  }

  // The last path segment of a type, without its generics: "Foo" of `x::Foo<T>`, `&'a Foo`.
  std::string_view last_segment(std::string_view type) const {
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
    // Runs after the generics are cut, so that a "::" inside them, as in `Foo<a::B>`, cannot be
    // taken for the type's own path.
    const std::size_t colons = cut.rfind("::");
    if (colons != std::string_view::npos) cut.remove_prefix(colons + 2);
    // Peels off what stands before the name, one mark at a time: "&'a mut Foo" loses "&", then
    // "'a", then the space, and the "mut " goes below. A lifetime with nothing after it leaves an
    // empty name.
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
    // The name ends at the first space or closing mark: "[u8; 4]" has lost its "[" by now and ends
    // at the ";", leaving "u8".
    std::size_t end = 0;
    while (end < cut.size() && cut[end] != ' ' && cut[end] != ']' && cut[end] != ')' && cut[end] != ';') ++end;
    return cut.substr(0, end);
  }

  // Unlike last_segment it keeps the path: `fmt::Display` stays whole and `From<u8>` becomes
  // "From". base_anchor takes the last segment when it needs it.
  std::string without_generics(std::string_view path) const {
    const std::size_t lt = path.find('<');
    return compact(lt == std::string_view::npos ? path : path.substr(0, lt));
  }

  // Adds the impl under its header as a name, then its type facts, then its members with the impl
  // as parent. For `impl<T> Display for Foo<T> where T: Copy` the name is "Display for Foo<T>",
  // the type "Foo" and the trait "Display".
  void impl(TSNode n, std::uint32_t module, std::uint32_t parent) {
    const TSNode type = ts_node_child_by_field_id(n, t.type);
    const TSNode trait = ts_node_child_by_field_id(n, t.trait);
    const TSNode body = ts_node_child_by_field_id(n, t.body);
    // The header: from after the impl's generics (or "impl") to the body or `where`.
    std::uint32_t from = ts_node_start_byte(n);
    const std::uint32_t count = ts_node_child_count(n);
    for (std::uint32_t i = 0; i < count; ++i) {
      const TSNode child = ts_node_child(n, i);
      const std::string_view kind = ts_node_type(child);
      // The type parameters come after the `impl` keyword, so the last match wins and the header
      // starts behind both.
      if (kind == "impl" || kind == "type_parameters") from = ts_node_end_byte(child);
    }
    std::uint32_t to = ts_node_is_null(type) ? from : ts_node_end_byte(type);
    // Offsets are unsigned: without this, an end before the start would make the length wrap round
    // to a huge number.
    if (to < from) to = from;
    const std::uint32_t index = add(ItemKind::Impl, compact(source.substr(from, to - from)), n, module, parent, false);
    const std::string type_text = ts_node_is_null(type) ? std::string() : compact(text(type));
    const std::string trait_text = ts_node_is_null(trait) ? std::string() : without_generics(text(trait));
    // Must come before the members are read: anything in the body that has type facts gets a
    // higher index, and type_facts has to stay in index order.
    out.add_type_facts(index, last_segment(type_text), trait_text);
    if (!ts_node_is_null(body)) declarations(body, Container::Impl, module, index);
  }

  // Flattens an import into one UseName for each name it brings in, carrying the path so far in
  // `prefix`, which is empty or ends in "::". `use a::{b as c, d::*}` gives path "a::b" with name
  // "c", and a glob of "a::d". All of them get the line of the `use` itself.
  void use_tree(TSNode n, const std::string& prefix, std::uint32_t module, std::uint32_t line) {
    const Node kind = node_of(n);
    const auto push = [&](const std::string& path, std::string_view name, bool glob) {
      UseName use;
      use.module = module;
      use.line = line;
      use.path = out.add_text(path);
      use.glob = glob;
      // Mostly the path's last segment: kept once.
      if (path.ends_with(name)) {
        // Points the name at the tail of the path just stored. In "a::r#type" the name "type" is
        // the last 4 bytes, so raw identifiers share the text too; a glob's empty name lands here
        // with size 0.
        use.name = {static_cast<std::uint32_t>(use.path.at + path.size() - name.size()),
                    static_cast<std::uint32_t>(name.size())};
      } else {
        use.name = out.add_text(name);
      }
      out.uses.push_back(use);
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
        // The node's text includes the star: "d::*" under the prefix "a::" is "a::d::*" and is cut
        // back to "a::d".
        std::string path = joined(text(n));
        while (!path.empty() && (path.back() == '*' || path.back() == ':')) path.pop_back();
        push(path, "", true);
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
        // Each level adds its own path: in `use a::{b::{c}}` the prefix grows from "a::" to
        // "a::b::", and c is stored as "a::b::c". A list without a path keeps the prefix it was
        // given.
        const std::string inner = ts_node_is_null(path) ? prefix : joined(text(path)) + "::";
        use_tree(list, inner, module, line);
        return;
      }
      default: {
        const std::string_view type = ts_node_type(n);
        // Comments and attributes are named children of a use list as well, and would otherwise be
        // stored as imported names.
        if (type == "line_comment" || type == "block_comment" || type == "attribute_item") return;
        if (type == "self" && !prefix.empty()) {
          // `use a::b::{self}` brings in b.
          std::string path = prefix.substr(0, prefix.size() - 2);
          const std::string name = last(path);
          push(path, name, false);
          return;
        }
        std::string path = joined(text(n));
        std::string name = last(path);
        // The path keeps the "r#" as written; only the name loses it, to agree with name_of.
        if (name.starts_with("r#")) name.erase(0, 2);
        push(path, name, false);
        return;
      }
    }
  }

  // The inside of a delimited token tree, without its delimiters.
  static TSRange inside(TSNode tree) {
    // Relies on the tree having at least its two delimiters as children; macro_call checks this
    // before it calls.
    const std::uint32_t count = ts_node_child_count(tree);
    const TSNode open = ts_node_child(tree, 0), close = ts_node_child(tree, count - 1);
    return {ts_node_end_point(open), ts_node_start_point(close), ts_node_end_byte(open), ts_node_start_byte(close)};
  }

  // A macro call where items stand is most often items written in its body
  // (`ast_struct! { pub struct A {..} }`, `pin_project! {..}`), or in the
  // braces of `cfg_if! { if #[cfg(x)] {..} else {..} }`; rustdoc sees what
  // it expands to, so its body is read as items, in place: the lines stay.
  void macro_call(TSNode call, Container container, std::uint32_t module, std::uint32_t parent) {
    if (macro_depth >= max_macro_depth) return;
    const std::uint32_t count = ts_node_named_child_count(call);
    if (count == 0) return;
    // The arguments are the last named child, after the macro's name.
    const TSNode body = ts_node_named_child(call, count - 1);
    const std::uint32_t tokens = ts_node_child_count(body);
    if (node_of(body) != Node::TokenTree || tokens < 2) return;
    std::vector<TSRange> ranges;
    const std::string_view first = ts_node_type(ts_node_child(body, 1));
    if (first == "if") {
      for (std::uint32_t i = 1; i + 1 < tokens; ++i) {
        const TSNode child = ts_node_child(body, i);
        // Brackets of a `#[cfg(..)]` are token trees too, so only those opening with a brace
        // count. Two children are just the braces themselves: an empty branch.
        if (node_of(child) == Node::TokenTree && text(child).starts_with('{') && ts_node_child_count(child) > 2) {
          ranges.push_back(inside(child));
        }
      }
    } else {
      bool has_item = false;
      for (std::uint32_t i = 1; i + 1 < tokens && !has_item; ++i) {
        const TSNode child = ts_node_child(body, i);
        // A keyword may reach here as an anonymous token, whose type is its spelling, or as a
        // named identifier, whose spelling is in the source.
        const std::string_view word = ts_node_is_named(child) ? text(child) : ts_node_type(child);
        has_item = std::find(std::begin(item_words), std::end(item_words), word) != std::end(item_words);
      }
      if (has_item) ranges.push_back(inside(body));
    }
    // Covers calls that declare nothing visible, such as `thread_local! {}`, before anything is
    // parsed or charged.
    if (ranges.empty()) return;
    std::size_t bytes = 0;
    for (const TSRange& r : ranges) bytes += r.end_byte - r.start_byte;
    // A body is read whole or not at all. With 1000 bytes of source the budget is 2000; once 1500
    // are spent, a body of 600 is skipped, while a later one of 400 still fits.
    if (bytes > macro_bytes_left) return;
    macro_bytes_left -= bytes;
    // All branches of a `cfg_if!` go into one tree, so an item written in two of them is listed
    // twice and its second anchor gets a number.
    const SyntaxTree inner = parse_rust_ranges(source, ranges);
    if (!inner) return;
    ++macro_depth;
    const std::size_t outer_end = macro_end;
    // flags_struct must not scan past this body. The outer value is put back afterwards, since the
    // rest of the enclosing body may hold such a struct too.
    macro_end = ranges.back().end_byte;
    // Container, module and parent are those of the call, so its items are listed as if they were
    // written in its place.
    declarations(ts_tree_root_node(inner.get()), container, module, parent);
    macro_end = outer_end;
    --macro_depth;
  }

  // The file a `#[path = "x.rs"]` right before the item names ("" if none;
  // escapes are not read: a path with a backslash is left alone).
  std::string_view path_attribute(TSNode item) const {
    // Goes backwards from the item over the attributes directly before it, nearest first, and
    // stops at the first named node of another type, a comment included. With `#[path = "x.rs"]
    // #[cfg(unix)] mod m;` it passes over the cfg and returns x.rs.
    for (TSNode at = ts_node_prev_named_sibling(item); !ts_node_is_null(at) &&
                                                        std::strcmp(ts_node_type(at), "attribute_item") == 0;
         at = ts_node_prev_named_sibling(at)) {
      std::string_view attribute = text(at);  // #[path = "x.rs"]
      if (!attribute.starts_with("#[")) continue;
      attribute.remove_prefix(2);
      while (!attribute.empty() && attribute.front() == ' ') attribute.remove_prefix(1);
      if (!attribute.starts_with("path")) continue;
      attribute.remove_prefix(4);
      while (!attribute.empty() && (attribute.front() == ' ' || attribute.front() == '=')) attribute.remove_prefix(1);
      if (!attribute.starts_with('"')) continue;
      attribute.remove_prefix(1);
      const std::size_t close = attribute.find('"');
      if (close == std::string_view::npos) continue;
      const std::string_view file = attribute.substr(0, close);
      if (file.find('\\') == std::string_view::npos) return file;
    }
    return {};
  }

  // The one way into a list of declarations, for the root as well as for bodies; the container
  // decides how its functions, consts and types are labelled.
  void declarations(TSNode list, Container container, std::uint32_t module, std::uint32_t parent) {
    for_each_named_child(list, [&](TSNode n) { declaration(n, container, module, parent); });
  }

  // In a macro call's body, an item the grammar could not follow is most
  // often the macro's own syntax; a `struct Flags: u32 { const A = 1; }` of
  // bitflags! is kept as the struct and its consts.
  void flags_struct(TSNode n, std::uint32_t module, std::uint32_t parent) {
    // The name as written after `struct`: the grammar may have put it in an error.
    std::size_t from = std::string_view::npos;
    const std::uint32_t count = ts_node_child_count(n);
    for (std::uint32_t k = 0; k < count && from == std::string_view::npos; ++k) {
      const TSNode child = ts_node_child(n, k);
      // Looks for the keyword among the direct children, because attributes or `pub` may come
      // before it.
      if (std::strcmp(ts_node_type(child), "struct") == 0) from = ts_node_end_byte(child);
    }
    if (from == std::string_view::npos) return;
    while (from < source.size() && (source[from] == ' ' || source[from] == '\t')) ++from;
    std::size_t to = from;
    while (to < source.size() && ident_byte(source[to])) ++to;
    if (to == from) return;
    const std::uint32_t at = add(ItemKind::Struct, source.substr(from, to - from), n, module, parent, is_public(n));
    // The item was added at the line where the node starts; when the name stands on a later line,
    // the newlines between them are added.
    out.items[at].line += static_cast<std::uint32_t>(std::count(source.begin() + ts_node_start_byte(n),
                                                                source.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
    // Its consts end with its braces, or where the next item the grammar
    // could follow starts (braces gone wrong must not take the items after).
    std::size_t limit = macro_end;
    for (TSNode next = ts_node_next_named_sibling(n); !ts_node_is_null(next); next = ts_node_next_named_sibling(next)) {
      // A sibling that is itself broken does not count as an end, since it may be a fragment of
      // this very struct.
      if (node_of(next) != Node::Other && !ts_node_has_error(next)) {
        limit = ts_node_start_byte(next);
        break;
      }
    }
    limit = std::min(limit, source.size());
    const std::size_t open = source.find('{', to);
    // Without a brace of its own the struct stays listed, just without consts; a brace past the
    // limit belongs to something else.
    if (open == std::string_view::npos || open >= limit) return;
    std::size_t line = out.items[at].line - 1 +
                       static_cast<std::size_t>(std::count(source.begin() + static_cast<std::ptrdiff_t>(from),
                                                           source.begin() + static_cast<std::ptrdiff_t>(open), '\n'));
    int depth = 0;
    for (std::size_t i = open; i < limit; ++i) {
      const char c = source[i];
      if (c == '\n') {
        ++line;
      } else if (c == '/' && i + 1 < limit && source[i + 1] == '/') {
        while (i + 1 < limit && source[i + 1] != '\n') ++i;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        // Back at depth 0 the struct's own braces are closed, and what follows is not its.
        if (--depth == 0) return;
      } else if (depth == 1 && source.substr(i).starts_with("const ") && (i == 0 || !ident_byte(source[i - 1]))) {
        // Steps over the 6 bytes of "const ". Depth 1 and the check of the byte before it keep out
        // consts in nested braces and words that merely end in "const".
        std::size_t word = i + 6;
        while (word < source.size() && (source[word] == ' ' || source[word] == '\t')) ++word;
        std::size_t end = word;
        while (end < source.size() && ident_byte(source[end])) ++end;
        if (end == word) continue;
        RustItem item;
        item.kind = ItemKind::AssocConst;
        item.name = out.add_text(source.substr(word, end - word));
        item.module = module;
        item.parent = at;
        item.line = static_cast<std::uint32_t>(line + 1);
        // These consts are listed as public whatever is written before them.
        item.is_public = true;
        out.items.push_back(item);
        // The loop adds one, so the scan goes on right after the name.
        i = end - 1;
      }
    }
  }

  static bool ident_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  // Reads one node as the item it declares, and its members when it has a list of them. Function
  // bodies are not entered, so items declared inside a function are not listed. Nodes of other
  // kinds, such as attributes and comments, add nothing.
  void declaration(TSNode n, Container container, std::uint32_t module, std::uint32_t parent) {
    // Outside macros a node with an error in it is still read, as the grammar often recovers the
    // name; in a macro body it is dropped unless it is a struct.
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
          const std::uint32_t at = add_named(kind, n, module, parent);
          // Records whether the trait supplies a body: `fn len(&self);` becomes a "tymethod" in
          // its anchor, `fn is_empty(&self) -> bool { .. }` a "method".
          if (at != no_parent && container == Container::Trait) out.items[at].provided = node_of(n) == Node::Function;
          break;
        }
        case Node::Struct:
        case Node::Union: {
          const std::uint32_t at =
              add_named(node_of(n) == Node::Struct ? ItemKind::Struct : ItemKind::Union, n, module, parent);
          // The struct's index becomes the parent of its fields, which is why an unnamed struct is
          // left out along with them.
          if (at != no_parent) fields(ts_node_child_by_field_id(n, t.body), module, at);
          break;
        }
        case Node::Enum: {
          const std::uint32_t at = add_named(ItemKind::Enum, n, module, parent);
          if (at != no_parent) variants(ts_node_child_by_field_id(n, t.body), module, at);
          break;
        }
        case Node::Trait: {
          const std::uint32_t at = add_named(ItemKind::Trait, n, module, parent);
          const TSNode body = ts_node_child_by_field_id(n, t.body);
          if (at != no_parent && !ts_node_is_null(body)) declarations(body, Container::Trait, module, at);
          break;
        }
        case Node::Impl:
          impl(n, module, parent);
          break;
        case Node::Const: {
          const bool assoc = container == Container::Trait || container == Container::Impl;
          const std::uint32_t at = add_named(assoc ? ItemKind::AssocConst : ItemKind::Const, n, module, parent);
          if (at != no_parent && container == Container::Trait) {
            // A const with a value is a default that an implementation may leave alone; without
            // one it has to be given.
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
          const std::uint32_t at = add_named(assoc ? ItemKind::AssocType : ItemKind::TypeAlias, n, module, parent);
          const TSNode type = ts_node_child_by_field_id(n, t.type);
          // The type behind an alias is kept for aliases outside traits and impls: `type R =
          // io::Result<u8>;` records "Result". facts_of answers for this kind and for impls, and
          // for no other.
          if (at != no_parent && !assoc && !ts_node_is_null(type)) {
            const std::string type_text = compact(text(type));
            out.add_type_facts(at, last_segment(type_text), "");
          }
          break;
        }
        case Node::Mod: {
          const std::uint32_t at = add_named(ItemKind::Module, n, module, parent);
          const TSNode body = ts_node_child_by_field_id(n, t.body);
          // Taken for `mod x;` at the top of the file only; inside an inline module the attribute
          // is not looked at.
          if (at != no_parent && ts_node_is_null(body) && module == 0) {
            if (const std::string_view file = path_attribute(n); !file.empty()) {
              out.module_files.emplace_back(at, out.add_text(file));
            }
          }
          if (at != no_parent && !ts_node_is_null(body)) {
            // Copied into a string of its own, because add_module appends to the shared text and
            // could move the bytes a view points at.
            std::string inner(out.module_path(module));
            if (!inner.empty()) inner += "::";
            inner += out.name(out.items[at]);
            // Members get the new module's number and the module item as parent. For `mod b`
            // inside `mod a` the path is "a::b".
            declarations(body, Container::Module, out.add_module(inner), at);
          }
          break;
        }
        case Node::MacroDefinition:
          add_named(ItemKind::Macro, n, module, parent);
          break;
        case Node::ForeignMod: {
          const TSNode body = ts_node_child_by_field_id(n, t.body);
          // An extern block is no item itself: its functions and statics keep the module and
          // parent that surround it.
          if (!ts_node_is_null(body)) declarations(body, Container::Extern, module, parent);
          break;
        }
        case Node::Use: {
          const TSNode argument = ts_node_child_by_field_id(n, t.argument);
          if (!ts_node_is_null(argument)) use_tree(argument, "", module, ts_node_start_point(n).row + 1);
          break;
        }
        case Node::MacroInvocation:
          // In a trait or impl body, or an extern block, macro calls are passed over.
          if (container == Container::File || container == Container::Module) macro_call(n, container, module, parent);
          break;
        case Node::ExternCrate: {
          const TSNode name = ts_node_child_by_field_id(n, t.name);
          const TSNode alias = ts_node_child_by_field_id(n, t.alias);
          if (ts_node_is_null(name)) break;
          UseName use;
          use.module = module;
          use.line = ts_node_start_point(n).row + 1;
          use.path = out.add_text(name_of(name));
          // `extern crate foo as bar;` has path "foo" and name "bar"; without an alias both refer
          // to the same stored text.
          use.name = ts_node_is_null(alias) ? use.path : out.add_text(name_of(alias));
          out.uses.push_back(use);
          break;
        }
        default:
          break;
      }
    }
  }
};

// The word before the name in an anchor, as rustdoc spells it in its ids. It differs from
// item_kind_label, which is for display: a field is "structfield" here and "field" there. Changing
// a word changes the links that lead to such items.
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
  // A run of other bytes gives one "-", and none at the start of `out` or at the end: "Display for
  // Foo<T>" becomes "Display-for-Foo-T". Each byte of a non-ASCII letter counts as one to replace.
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

// A part of an anchor and the "." after it; nothing for a part with nothing
// to show (an impl whose type the grammar lost), so that no anchor starts
// with a "." and the page keeps it as it is.
void append_anchor_part(std::string_view text, std::string& out) {
  const std::size_t before = out.size();
  append_anchor_text(text, out);
  if (out.size() != before) out += '.';
}

// The anchor before any number is added, so two items can share one. Its parts are the module, the
// type or trait that holds the item, the kind's word and the name: method fmt of `impl
// fmt::Display for Foo` in module a::b gets "a.b.Foo.Display.method.fmt".
std::string base_anchor(const FileItems& items, const RustItem& item) {
  std::string anchor;
  for (const char c : items.module(item)) anchor += c == ':' ? '.' : c;
  // "a::b" became "a..b": one dot between segments.
  std::string module;
  for (std::size_t i = 0; i < anchor.size(); ++i)
    if (!(anchor[i] == '.' && (module.empty() || module.back() == '.'))) module += anchor[i];
  while (!module.empty() && module.back() == '.') module.pop_back();
  anchor.clear();
  append_anchor_part(module, anchor);
  const RustItem* parent = item.parent == no_parent ? nullptr : &items.items[item.parent];
  // The module path already stands in front; naming the parent module again would repeat its last
  // segment.
  if (parent != nullptr && parent->kind == ItemKind::Module) parent = nullptr;
  if (item.kind == ItemKind::Impl) {
    anchor += "impl-";
    // An impl has no name of its own, so its whole header serves: `impl Display for Foo` becomes
    // "impl-Display-for-Foo".
    append_anchor_text(items.name(item), anchor);
    return anchor;
  }
  if (parent != nullptr && parent->kind == ItemKind::Impl) {
    // The trait's name keeps methods of the same name apart, such as `fmt` of Display and of Debug
    // on one type. An inherent impl has no trait and the part is left out: "Foo.method.new".
    append_anchor_part(items.self_type(item.parent), anchor);
    const std::string_view trait = items.trait_name(item.parent);
    const std::size_t colons = trait.rfind("::");
    append_anchor_part(colons == std::string_view::npos ? trait : trait.substr(colons + 2), anchor);
  } else if (parent != nullptr) {
    append_anchor_part(items.name(*parent), anchor);
  }
  anchor += anchor_word(item);
  anchor += '.';
  append_anchor_text(items.name(item), anchor);
  return anchor;
}

}  // namespace

// The word shown to readers for a kind. Several kinds share one, as both sorts of const do, so it
// cannot be turned back into a kind.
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

// Appends to the shared text and returns where it stands. Offsets stay good when the text grows,
// which views into it do not. Offset and size are 32 bits wide.
ItemText FileItems::add_text(std::string_view s) {
  if (s.empty()) return {};
  const ItemText t{static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(s.size())};
  text += s;
  return t;
}

// Returns the new count, not an index: module numbers start at 1, with 0 for the top of the file,
// so number m is modules[m - 1]. Paths are not compared, so the same path given twice gets two
// numbers.
std::uint32_t FileItems::add_module(std::string_view path) {
  if (path.empty()) return 0;
  modules.push_back(add_text(path));
  return static_cast<std::uint32_t>(modules.size());
}

// Must be called in rising order of item, as facts_of searches by it.
void FileItems::add_type_facts(std::uint32_t item, std::string_view self_type, std::string_view trait_name) {
  // An impl's are mostly words of its header: kept once.
  const ItemText header = items[item].name;
  const auto within_header = [&](std::string_view s) {
    const std::size_t at = view(header).find(s);
    if (s.empty() || at == std::string_view::npos) return add_text(s);
    // Refers to bytes already stored: in the header "Display for Foo" the type "Foo" stands at
    // offset 12, and the trait at 0. The first match serves, wherever it is, since only the bytes
    // matter.
    return ItemText{static_cast<std::uint32_t>(header.at + at), static_cast<std::uint32_t>(s.size())};
  };
  TypeFacts facts;
  facts.item = item;
  facts.self_type = within_header(self_type);
  facts.trait_name = within_header(trait_name);
  type_facts.push_back(facts);
}

namespace {

// The type facts of item k, or null when it has none. Kinds that cannot have any are answered
// before the search; k must be a valid index.
const TypeFacts* facts_of(const FileItems& items, std::size_t k) {
  const ItemKind kind = items.items[k].kind;
  if ((kind != ItemKind::Impl && kind != ItemKind::TypeAlias) || items.type_facts.empty()) return nullptr;
  const auto at = std::lower_bound(items.type_facts.begin(), items.type_facts.end(), k,
                                   [](const TypeFacts& f, std::size_t key) { return f.item < key; });
  // The search gives the first entry not below k, which may belong to a later item.
  return at != items.type_facts.end() && at->item == k ? &*at : nullptr;
}

}  // namespace

// Empty for an item without type facts and for a type whose name could not be read, so callers
// cannot tell the two apart.
std::string_view FileItems::self_type(std::size_t k) const {
  const TypeFacts* facts = facts_of(*this, k);
  return facts == nullptr ? std::string_view() : view(facts->self_type);
}

// Empty for an inherent impl too. The view points into the shared text and lasts until that text
// changes.
std::string_view FileItems::trait_name(std::size_t k) const {
  const TypeFacts* facts = facts_of(*this, k);
  return facts == nullptr ? std::string_view() : view(facts->trait_name);
}

// The id of item k on the page. A given anchor wins and is returned as stored, without prefix or
// number; otherwise the base anchor is built again and gets the number assign_item_anchors found
// for it. Without that call, repeated items would share one id.
std::string FileItems::anchor(std::size_t k) const {
  if (!given_anchors.empty()) {
    const auto given = std::lower_bound(given_anchors.begin(), given_anchors.end(), k,
                                        [](const auto& g, std::size_t key) { return g.first < key; });
    if (given != given_anchors.end() && given->first == k) return std::string(view(given->second));
  }
  std::string anchor = base_anchor(*this, items[k]);
  // As the page writes it: an id starts with a letter (a module the grammar
  // misread may start with a digit).
  const unsigned char first = anchor.empty() ? 0 : static_cast<unsigned char>(anchor[0]);
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first >= 0x80)) {
    // For example "2d.struct.P" becomes "id-2d.struct.P".
    anchor.insert(0, "id-");
  }
  const auto numbered = std::lower_bound(anchor_numbers.begin(), anchor_numbers.end(), k,
                                         [](const auto& n, std::size_t key) { return n.first < key; });
  if (numbered != anchor_numbers.end() && numbered->first == k) {
    anchor += '-';
    anchor += std::to_string(numbered->second);
  }
  return anchor;
}

// Joins the lists of a later piece to those of an earlier one and leaves `from` empty. Indexes,
// module numbers and text offsets in `from` all count from its own start, so each is raised by
// what `to` held before; this also keeps the searched lists in order.
void append_file_items(FileItems& to, FileItems&& from) {
  if (to.items.empty() && to.uses.empty() && to.text.empty()) {
    // Nothing to shift when `to` is empty, so its lists are replaced without copying an entry.
    to = std::move(from);
    from = FileItems{};
    return;
  }
  // The sizes are taken before anything is appended; read later, they would include entries of
  // `from`.
  const std::uint32_t items = static_cast<std::uint32_t>(to.items.size());
  const std::uint32_t modules = static_cast<std::uint32_t>(to.modules.size());
  const std::uint32_t text = static_cast<std::uint32_t>(to.text.size());
  // An empty text refers to nothing and is left as it is.
  const auto moved = [&](ItemText t) { return t.empty() ? t : ItemText{t.at + text, t.size}; };
  for (RustItem item : from.items) {
    // no_parent is a marker, not an index, and must not be shifted. With 5 items in `to`, parent 2
    // becomes 7.
    if (item.parent != no_parent) item.parent += items;
    // Module 0 is the top of the file in both lists. Others are numbered from 1: with 3 modules in
    // `to`, module 1 of `from` becomes 4.
    if (item.module != 0) item.module += modules;
    item.name = moved(item.name);
    to.items.push_back(item);
  }
  for (UseName use : from.uses) {
    if (use.module != 0) use.module += modules;
    use.path = moved(use.path);
    use.name = moved(use.name);
    to.uses.push_back(use);
  }
  for (const ItemText m : from.modules) to.modules.push_back(moved(m));
  for (TypeFacts facts : from.type_facts) {
    facts.item += items;
    facts.self_type = moved(facts.self_type);
    facts.trait_name = moved(facts.trait_name);
    to.type_facts.push_back(facts);
  }
  for (const auto& [k, anchor] : from.given_anchors) to.given_anchors.emplace_back(k + items, moved(anchor));
  // These were counted within `from` alone; assign_item_anchors throws them away and counts again
  // over the joined list.
  for (const auto& [k, number] : from.anchor_numbers) to.anchor_numbers.emplace_back(k + items, number);
  for (const auto& [k, path] : from.module_files) to.module_files.emplace_back(k + items, moved(path));
  to.text += from.text;
  from = FileItems{};
}

// Reads one piece of a file and appends its items. `piece` must be the text the tree was parsed
// from, and `first_line`, counted from 1, is where it starts in the file. A null tree adds
// nothing.
void append_rust_items(const TSTree* tree, std::string_view piece, std::size_t first_line, FileItems& items) {
  if (tree == nullptr) return;
  // Marks where this piece's entries begin, so that those of earlier pieces, whose lines are
  // already right, are not shifted again.
  const std::size_t first_item = items.items.size(), first_use = items.uses.size();
  Reader reader{tables(), piece, items};
  reader.declarations(ts_tree_root_node(tree), Container::File, 0, no_parent);
  const std::uint32_t lines_before = static_cast<std::uint32_t>(first_line - 1);
  for (std::size_t k = first_item; k < items.items.size(); ++k) items.items[k].line += lines_before;
  for (std::size_t k = first_use; k < items.uses.size(); ++k) items.uses[k].line += lines_before;
}

// Gives every repeat of a base anchor a number and stores just that, leaving anchor() to put the
// string together. The first item keeps the plain form. Run it again whenever items were added or
// joined: it starts afresh, and going through the items in order keeps anchor_numbers sorted for
// the search.
void assign_item_anchors(FileItems& items) {
  std::unordered_map<std::string, unsigned> seen;
  items.anchor_numbers.clear();
  for (std::uint32_t i = 0; i < items.items.size(); ++i) {
    const std::string anchor = base_anchor(items, items.items[i]);
    const unsigned n = ++seen[anchor];
    if (n > 1) {
      // A later item could itself be named like "x-2"; go on until free.
      std::string suffixed;
      // The second "fn.a" tries "fn.a-2" first; if an earlier item already has that, it goes on to
      // "fn.a-3".
      unsigned k = n;
      std::uint32_t number = 0;
      do {
        number = k;
        suffixed = anchor + "-" + std::to_string(k++);
      } while (seen.contains(suffixed));
      // Claims the numbered form, so that a later item whose own base anchor reads the same is
      // numbered in turn.
      seen[suffixed] = 1;
      items.anchor_numbers.emplace_back(i, number);
    }
  }
}

// Gives back the spare room that growing left behind, for lists that are kept once they are
// complete; adding to them afterwards allocates anew.
void size_file_items_exactly(FileItems& items) {
  items.items.shrink_to_fit();
  items.uses.shrink_to_fit();
  items.modules.shrink_to_fit();
  items.type_facts.shrink_to_fit();
  items.anchor_numbers.shrink_to_fit();
  items.text.shrink_to_fit();
  items.given_anchors.shrink_to_fit();
  items.module_files.shrink_to_fit();
}

namespace {
template <typename T>
std::uint64_t bytes_of(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
}  // namespace

// Counts the room reserved, not the entries in use, so the figure drops after
// size_file_items_exactly. A new list in FileItems has to be added both here and there, and to
// append_file_items.
std::uint64_t heap_bytes(const FileItems& items) {
  return bytes_of(items.items) + bytes_of(items.uses) + bytes_of(items.modules) + bytes_of(items.type_facts) +
         bytes_of(items.anchor_numbers) + items.text.capacity() + bytes_of(items.given_anchors) +
         bytes_of(items.module_files);
}

// For a file parsed in one go. One parsed in pieces goes through append_rust_items for each piece,
// with assign_item_anchors once at the end.
FileItems rust_items_of_tree(const TSTree* tree, std::string_view source) {
  FileItems items;
  append_rust_items(tree, source, 1, items);
  assign_item_anchors(items);
  return items;
}

}  // namespace page
