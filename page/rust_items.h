// The items one Rust file defines and the names it brings in, as read from
// its syntax tree: the table that link resolution, the item list and the
// code column's definition links all read. Plain records; the syntax tree
// itself never leaves the file that parses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/item_text.h"

struct TSTree;

namespace page {

enum class ItemKind : std::uint8_t {
  Function,      // free fn, or fn of an extern block
  Method,        // fn in an impl (rustdoc: "method")
  TyMethod,      // fn in a trait ("tymethod" without a body, "method" with one)
  Struct,
  StructField,
  Enum,
  Variant,
  Union,
  Trait,
  Impl,
  Const,           // free const
  AssocConst,      // const in a trait or impl ("associatedconstant")
  Static,          // free static, or static of an extern block
  TypeAlias,       // free type alias
  AssocType,       // type in a trait or impl ("associatedtype")
  Module,          // inline `mod x { }` and `mod x;`
  Macro,           // macro_rules!
};

inline constexpr std::uint32_t no_parent = static_cast<std::uint32_t>(-1);

// Kept for every file of a site until the end, so 24 bytes: text as places
// in the file's one text, the inline module as a number, the type of an impl
// or a type alias apart, and the anchor made again from the item when asked
// for, only the "-2" that made it unique kept, apart.
struct RustItem {
  ItemKind kind = ItemKind::Function;
  bool is_public = false;  // `pub` in any form
  bool provided = false;   // a trait's fn with a body ("method", not "tymethod")
  std::uint32_t parent = no_parent;  // index in FileItems::items of the struct, enum, union, trait, impl or module
  std::uint32_t line = 0;  // 1-based line of the item's name (of "impl" for an impl)
  ItemText name;           // "new", "Foo"; for an impl, its header after "impl": "Display for Foo"
  std::uint32_t module = 0;  // inline modules around it in this file: 0 at the file's top, else FileItems::modules[module - 1]
};

struct TypeFacts {
  std::uint32_t item = 0;  // the impl's or type alias's index in FileItems::items
  ItemText self_type;   // impl: the type's last path segment ("Foo" of `impl<T> x::Foo<T>`);
                        // type alias: that of the type it names
  ItemText trait_name;  // impl of a trait: the trait as written, without generics ("fmt::Display")
};

// One name a `use` brings into a module: `use a::b::C as D;` gives
// the path "a::b::C" and the name "D"; `use a::b::*;` the path "a::b", no name, and glob.
struct UseName {
  std::uint32_t module = 0;  // the inline module of this file the use stands in, as RustItem::module
  std::uint32_t line = 0;
  ItemText path;    // as written, `crate::`, `self::`, `super::` kept
  ItemText name;    // the name it is known by there; empty for a glob
  bool glob = false;
};

struct FileItems {
  // In source order: an item's children, and theirs, come right after it,
  // before anything outside it.
  std::vector<RustItem> items;
  std::vector<UseName> uses;
  std::vector<ItemText> modules;  // the paths of the file's inline modules, "a::b"
  std::vector<TypeFacts> type_facts;  // by item
  // The number that made an item's anchor unique ("-2"), by item; none for most.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> anchor_numbers;
  std::string text;  // every string of the above
  // Anchors read back that are not the ones the items would make, by item.
  std::vector<std::pair<std::uint32_t, ItemText>> given_anchors;
  // The `#[path = "..."]` of a `mod x;` at the file's top, by item: where its file is.
  std::vector<std::pair<std::uint32_t, ItemText>> module_files;

  std::string_view view(ItemText t) const {
    return t.size == 0 ? std::string_view() : std::string_view(text).substr(t.at, t.size);
  }
  std::string_view name(const RustItem& item) const { return view(item.name); }
  std::string_view module_path(std::uint32_t module) const {
    return module == 0 ? std::string_view() : view(modules[module - 1]);
  }
  std::string_view module(const RustItem& item) const { return module_path(item.module); }
  std::string_view module(const UseName& use) const { return module_path(use.module); }
  // Of item k, an impl (or a type alias, its self_type); empty for any other.
  std::string_view self_type(std::size_t k) const;
  std::string_view trait_name(std::size_t k) const;
  std::string_view path(const UseName& use) const { return view(use.path); }
  std::string_view name(const UseName& use) const { return view(use.name); }
  // The id of item k's section on its page, unique on the page.
  std::string anchor(std::size_t k) const;

  // Adding: a text kept once, a module, an impl's or type alias's facts.
  ItemText add_text(std::string_view s);
  std::uint32_t add_module(std::string_view path);
  void add_type_facts(std::uint32_t item, std::string_view self_type, std::string_view trait_name);
};

// The second table's items and uses after the first's, its numbers moved on.
void append_file_items(FileItems& to, FileItems&& from);

// Once read: kept for the whole run, so with no room to grow.
void size_file_items_exactly(FileItems& items);
// What the items take on the heap.
std::uint64_t heap_bytes(const FileItems& items);

// The items and uses of a Rust file, from its syntax tree. Items inside
// function bodies are left out; a file with syntax errors gives what the
// tree still shows. Anchors are unique within the file, made of ASCII
// letters, digits, "_", "-" and ".", and depend only on the item and what
// encloses it (module, type, trait), so that adding an unrelated item leaves
// them alone; items with the same anchor get "-2", "-3" in source order.
FileItems read_rust_items(std::string_view source);
FileItems rust_items_of_tree(const TSTree* tree, std::string_view source);

// The steps of the above for a text parsed in pieces: the items of a piece
// that starts at first_line, appended without anchors; then the anchors of
// all.
void append_rust_items(const TSTree* tree, std::string_view piece, std::size_t first_line, FileItems& items);
void assign_item_anchors(FileItems& items);

// The word the page's item list shows for a kind: "fn", "struct", "method"...
std::string_view item_kind_label(ItemKind kind);

}  // namespace page
