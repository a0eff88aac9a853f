// The items one Rust file defines and the names it brings in, as read from
// its syntax tree: the table that link resolution, the item list and the
// code column's definition links all read. Plain records; the syntax tree
// itself never leaves the file that parses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "page/item_text.h"

struct TSTree;

namespace page {

enum class ItemKind {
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

inline constexpr std::size_t no_parent = static_cast<std::size_t>(-1);

// Kept for every file of a site until the end: small fields first, text as
// ItemText.
struct RustItem {
  ItemKind kind = ItemKind::Function;
  bool is_public = false;  // `pub` in any form
  bool provided = false;   // a trait's fn with a body ("method", not "tymethod")
  ItemText name;           // "new", "Foo"; for an impl, its header after "impl": "Display for Foo"
  ItemText module;         // inline modules around it in this file, "a::b"; "" at the file's top
  std::size_t parent = no_parent;  // index in FileItems::items of the struct, enum, union, trait, impl or module
  std::size_t line = 0;    // 1-based line of the item's name (of "impl" for an impl)
  ItemText anchor;         // the id of its section on the page, unique on the page
  ItemText self_type;      // impl: the type's last path segment ("Foo" of `impl<T> x::Foo<T>`);
                           // type alias: that of the type it names
  ItemText trait_name;     // impl of a trait: the trait as written, without generics ("fmt::Display")
};

// One name a `use` brings into a module: `use a::b::C as D;` gives
// {module, "a::b::C", "D", false}; `use a::b::*;` gives {module, "a::b", "", true}.
struct UseName {
  ItemText module;  // the inline module of this file the use stands in, as RustItem::module
  ItemText path;    // as written, `crate::`, `self::`, `super::` kept
  ItemText name;    // the name it is known by there; empty for a glob
  bool glob = false;
  std::size_t line = 0;
};

struct FileItems {
  std::vector<RustItem> items;  // in source order; a parent comes before its children
  std::vector<UseName> uses;
};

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
