// The items and uses read from a Rust file's syntax tree: small fixtures and
// every item each gives, as "anchor (parent anchor) line", and the uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/rust_items.h"

namespace {

std::vector<std::string> described(const page::FileItems& items) {
  std::vector<std::string> got;
  for (std::size_t k = 0; k < items.items.size(); ++k) {
    const page::RustItem& item = items.items[k];
    std::string line = items.anchor(k);
    // The parent is an index into the same table. The no_parent mark has to be ruled out first,
    // since it stands for no item.
    if (item.parent != page::no_parent) line += " (" + items.anchor(item.parent) + ")";
    line += ' ';  // appended apart: g++ -O3 sees an overlapping copy in " " + std::string
    line += std::to_string(item.line);
    if (item.is_public) line += " pub";
    got.push_back(line);
  }
  return got;
}

// One fixture with the strings described() must give for it. The vectors are compared whole, so an
// item that is missing, extra or out of place fails the case.
struct ItemCase {
  std::string name;
  std::string source;
  std::vector<std::string> want;
};

TEST(RustItems, EachKindWithItsParentAndAnchor) {
  // Rules the table pins that are easy to miss: a variant's own fields are not listed; a trait
  // function is a tymethod without a body and a method with one; constants of a flags struct count
  // as public though their own lines have no pub; members of a trait impl take the last part of
  // the trait's path, so fmt::Display gives "Foo.Display.method.fmt". Of the nested macro calls,
  // the bodies of a! and b! are read, those of c! and d! are not.
  const ItemCase cases[] = {
      {"free items", "pub fn f() {}\nconst C: u8 = 1;\nstatic S: u8 = 2;\ntype T = u8;\nmacro_rules! m { () => {} }\n",
       {"fn.f 1 pub", "constant.C 2", "static.S 3", "type.T 4", "macro.m 5"}},
      {"struct fields, tuple fields, union fields",
       "struct A { pub x: u8,\n y: u8 }\nstruct B(pub u8, #[allow(x)] u16);\nunion U { a: u32 }\n",
       {"struct.A 1", "A.structfield.x (struct.A) 1 pub", "A.structfield.y (struct.A) 2", "struct.B 3",
        "B.structfield.0 (struct.B) 3", "B.structfield.1 (struct.B) 3", "union.U 4", "U.structfield.a (union.U) 4"}},
      {"enum variants of every shape", "enum E {\n A,\n B(u8),\n C { x: u8 },\n}\n",
       {"enum.E 1", "E.variant.A (enum.E) 2", "E.variant.B (enum.E) 3", "E.variant.C (enum.E) 4"}},
      {"trait items: required and provided",
       "trait T {\n type X;\n const N: u8;\n const M: u8 = 1;\n fn a(&self);\n fn b(&self) {}\n}\n",
       {"trait.T 1", "T.associatedtype.X (trait.T) 2", "T.associatedconstant.N (trait.T) 3",
        "T.associatedconstant.M (trait.T) 4", "T.tymethod.a (trait.T) 5", "T.method.b (trait.T) 6"}},
      {"inherent and trait impls: members under their type, by trait",
       "impl<T> Foo<T> {\n pub fn new() -> Self { todo!() }\n const K: u8 = 0;\n type Y = u8;\n}\n"
       "impl fmt::Display for Foo<u8> { fn fmt(&self) {} }\nimpl Debug for Foo<u8> { fn fmt(&self) {} }\n",
       {"impl-Foo-T 1", "Foo.method.new (impl-Foo-T) 2 pub", "Foo.associatedconstant.K (impl-Foo-T) 3",
        "Foo.associatedtype.Y (impl-Foo-T) 4", "impl-fmt-Display-for-Foo-u8 6",
        "Foo.Display.method.fmt (impl-fmt-Display-for-Foo-u8) 6", "impl-Debug-for-Foo-u8 7",
        "Foo.Debug.method.fmt (impl-Debug-for-Foo-u8) 7"}},
      {"inline modules give their path, file modules are items too",
       "mod a {\n pub fn f() {}\n mod b { struct S; }\n}\nmod c;\n",
       {"mod.a 1", "a.fn.f (mod.a) 2 pub", "a.mod.b (mod.a) 3", "a.b.struct.S (a.mod.b) 3", "mod.c 5"}},
      {"extern blocks give their functions and statics",
       "extern \"C\" {\n fn c(x: i32);\n static E: i32;\n}\n", {"fn.c 2", "static.E 3"}},
      {"items in function bodies are not listed",
       "fn outer() {\n fn inner() {}\n struct Local;\n impl Local {}\n}\n", {"fn.outer 1"}},
      {"same anchors get -2, -3 in order; raw names lose r#",
       "#[cfg(unix)]\nfn f() {}\n#[cfg(windows)]\nfn f() {}\nfn r#type() {}\n",
       {"fn.f 2", "fn.f-2 4", "fn.type 5"}},
      {"an unnamed const is no item", "const _: () = ();\npub struct S<T>(T);\n",
       {"struct.S 2 pub", "S.structfield.0 (struct.S) 2"}},
      {"a syntax error keeps the items around it", "fn a() {}\nstruct {\nfn b() {}\n", {"fn.a 1", "fn.b 3"}},
      {"an impl whose type the grammar lost gives its members no empty part",
       "impl<T> { fn b() {} }\n", {"impl 1", "method.b (impl) 1"}},
      {"items written in a macro call's body, in place",
       "ast_struct! {\n /// Docs.\n pub struct A { x: u8 }\n}\nlazy_static! { static ref L: u8 = 1; }\n"
       "mod m { m2! { fn g() {} } }\n",
       {"struct.A 3 pub", "A.structfield.x (struct.A) 3", "static.L 5", "mod.m 6", "m.fn.g (mod.m) 6"}},
      {"every branch of a cfg_if-shaped call, nested calls too",
       "cfg_if::cfg_if! {\n if #[cfg(unix)] {\n  mod a;\n } else if #[cfg(x)] {\n  inner! { pub fn b() {} }\n"
       " } else {\n  struct C;\n }\n}\n",
       {"mod.a 3", "fn.b 5 pub", "struct.C 7"}},
      {"bitflags!: the struct and its consts, no more of what the grammar could not follow",
       "bitflags! {\n /// Flags.\n pub struct F: c::c_int {\n  /// A.\n  const A = c::A;\n  const B = 2;\n }\n}\n",
       {"struct.F 3 pub", "F.associatedconstant.A (struct.F) 5 pub", "F.associatedconstant.B (struct.F) 6 pub"}},
      {"a flags struct whose braces go wrong takes no items after it, which stay in order",
       "m! {\n pub struct F: u8 {\n  const A = 1;\n pub struct G { x: u8 }\n const C: u8 = 3;\n}\n",
       {"struct.F 2 pub", "F.associatedconstant.A (struct.F) 3 pub", "struct.G 4 pub", "G.structfield.x (struct.G) 4",
        "constant.C 5"}},
      {"macro calls nested deeper than their text allows are not read again",
       "a! { fn x1() {} b! { fn x2() {} c! { fn x3() {} d! { fn deep() {} } } } }\n",
       {"fn.x1 1", "fn.x2 1"}},
      {"a call with no item in its body, or in a function body, gives none",
       "thing! { a => b, c }\nfn f() { m! { struct Q; } }\nimpl S { m! { fn no() {} } }\n",
       {"fn.f 2", "impl-S 3"}},
  };
  for (const ItemCase& c : cases) {
    EXPECT_EQ(described(page::read_rust_items(c.source)), c.want) << c.name;
  }
}

// One impl header seen three ways. The name keeps both sides as written but drops the impl's own
// generics and the where clause; the self type is cut to its bare name, so "&'a mut Buf<T>"
// becomes "Buf"; the trait keeps its path.
TEST(RustItems, ImplRecordsItsTypeAndTrait) {
  const page::FileItems items = page::read_rust_items("impl<'a, T: Clone> io::Write for &'a mut Buf<T> where T: Copy {}\n");
  ASSERT_EQ(items.items.size(), 1u);
  EXPECT_EQ(items.name(items.items[0]), "io::Write for &'a mut Buf<T>");
  EXPECT_EQ(items.self_type(0), "Buf");
  EXPECT_EQ(items.trait_name(0), "io::Write");
}

// An anchor must not depend on the item's position. The added items have names of their own,
// because items whose anchors coincide are numbered in order: a second f placed earlier would
// change which one is "fn.f".
TEST(RustItems, AnchorsStayWhenAnUnrelatedItemIsAdded) {
  const std::string before = "struct A;\nimpl A { fn x() {} }\nfn f() {}\n";
  const std::string after = "fn added() {}\nstruct A;\nstruct B { x: u8 }\nimpl A { fn x() {} }\nfn f() {}\n";
  std::vector<std::string> old_anchors, new_anchors;
  const page::FileItems old_items = page::read_rust_items(before), new_items = page::read_rust_items(after);
  for (std::size_t k = 0; k < old_items.items.size(); ++k) old_anchors.push_back(old_items.anchor(k));
  for (std::size_t k = 0; k < new_items.items.size(); ++k) new_anchors.push_back(new_items.anchor(k));
  // Anchors are looked up by text, since positions shift: "fn.f" is item 3 in the old table and
  // item 6 in the new one.
  for (const std::string& anchor : old_anchors) {
    EXPECT_NE(std::find(new_anchors.begin(), new_anchors.end(), anchor), new_anchors.end()) << anchor;
  }
}

// The module is empty for a use at the top of the file, so its expected string starts with ": ".
// An empty want says the source must give no uses at all.
struct UseCase {
  std::string source;
  std::vector<std::string> want;  // "module: path as name" or "module: path::*"
};

// A grouped use is flattened to one entry per leaf, with the group's prefix in front, and self
// stands for the prefix itself. Without a rename the name is the last part of the path. An extern
// crate is recorded like a use; a use in a function body is left out.
TEST(RustItems, UsesWithRenamesGlobsAndGroups) {
  const UseCase cases[] = {
      {"use a::b::C;\n", {": a::b::C as C"}},
      {"use a::b::C as D;\n", {": a::b::C as D"}},
      {"use crate::x::*;\n", {": crate::x::*"}},
      {"use std::{fmt::{self, Write as W}, io::*, mem};\n",
       {": std::fmt as fmt", ": std::fmt::Write as W", ": std::io::*", ": std::mem as mem"}},
      {"mod m { pub use super::Thing; }\n", {"m: super::Thing as Thing"}},
      {"extern crate alloc as heap;\nextern crate core;\n", {": alloc as heap", ": core as core"}},
      {"fn f() { use a::Hidden; }\n", {}},
      {"cfg_if::cfg_if! { if #[cfg(x)] { pub use a::B; } else { use c::*; } }\n", {": a::B as B", ": c::*"}},
  };
  for (const UseCase& c : cases) {
    std::vector<std::string> got;
    const page::FileItems items = page::read_rust_items(c.source);
    for (const page::UseName& use : items.uses) {
      got.push_back(std::string(items.module(use)) + ": " + std::string(items.path(use)) +
                    (use.glob ? "::*" : " as " + std::string(items.name(use))));
    }
    EXPECT_EQ(got, c.want) << c.source;
  }
}

}  // namespace

// A file's table keeps its texts in one string: they stay right through
// copies and moves, and through a table appended to another (as the pieces
// of a long file are), its parents, modules and impls moved on.
TEST(RustItems, TablesKeepTheirTextsThroughCopiesMovesAndAppends) {
  // first gives items 0 to 2 and second four more. Read alone, second numbers its items from 0, so
  // its fmt has parent 2 there and needs parent 5 once three items stand before it.
  const std::string first = "mod a { pub struct S; impl Clone for S {} }\nuse x::y::Z as W;\n";
  const std::string second = "mod b { fn f() {} impl fmt::Display for T { fn fmt() {} } }\nuse c::*;\n";
  // Adds the stored texts of items and uses to described(). Self type and trait are asked for at
  // each index, not just for impls, so an impl link left unshifted by an append can show up as a
  // different string.
  const auto shown = [](const page::FileItems& items) {
    std::vector<std::string> got = described(items);
    for (std::size_t k = 0; k < items.items.size(); ++k) {
      const page::RustItem& item = items.items[k];
      got.push_back(std::string(items.module(item)) + " " + std::string(items.name(item)) + " " +
                    std::string(items.self_type(k)) + " " + std::string(items.trait_name(k)));
    }
    for (const page::UseName& use : items.uses) {
      got.push_back(std::string(items.module(use)) + ": " + std::string(items.path(use)) + " as " +
                    std::string(items.name(use)));
    }
    return got;
  };
  const page::FileItems whole = page::read_rust_items(first + second);
  page::FileItems appended = page::read_rust_items(first);
  page::append_file_items(appended, page::read_rust_items(second));
  // Lines are the reader's business (each piece counts from its own first
  // line): the texts, parents, modules and anchors here.
  for (page::RustItem& item : appended.items) item.line = 0;
  page::FileItems lines_gone = whole;
  for (page::RustItem& item : lines_gone.items) item.line = 0;
  for (page::UseName& use : appended.uses) use.line = 0;
  for (page::UseName& use : lines_gone.uses) use.line = 0;
  EXPECT_EQ(shown(appended), shown(lines_gone));
  const page::FileItems copy = whole;
  page::FileItems source = whole;
  const page::FileItems moved = std::move(source);
  EXPECT_EQ(shown(copy), shown(whole));
  EXPECT_EQ(shown(moved), shown(whole));
  // Fixed strings, since the comparisons above would also pass if both sides were wrong alike.
  // Item 5 is the Display impl and item 6 its fmt.
  EXPECT_EQ(whole.name(whole.items[5]), "fmt::Display for T");
  EXPECT_EQ(whole.anchor(6), "b.T.Display.method.fmt");
}
