// Intra-doc links resolved over a small fixture crate, one row per link
// form and scope rule: the href each lands on, or that it is unresolved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/crate_index.h"
#include "page/link_resolver.h"
#include "page/rust_items.h"
#include "page/std_links.h"

namespace {

using page::LinkOutcome;

struct FixtureFile {
  std::string source;  // path in the site
  std::string text;
};

// A crate of three files: a root with a type and its impl, a renamed
// re-export, a glob, a macro and a type alias; a module file with an inline module and
// a `use super::` and a module named like the standard library's `core`; a
// module file seen only through the glob.
const FixtureFile demo[] = {
    {"src/lib.rs",
     "//! Top.\n"                                       // 1
     "pub mod shapes;\n"                                // 2
     "mod util;\n"                                      // 3
     "pub use shapes::Circle as Round;\n"               // 4
     "pub use util::*; use std::path::*;\n"             // 5
     "pub struct Point { pub x: f64 }\n"                // 6
     "impl Point {\n"                                   // 7
     "    /// Makes one.\n"                             // 8
     "    pub fn new() -> Self { Point { x: 0.0 } }\n"  // 9
     "}\n"                                              // 10
     "#[macro_export]\n"                                // 11
     "macro_rules! square { () => {} }\n"               // 12
     "pub fn area() {}\n"                               // 13
     "pub enum Kind { Flat, Tall }\n"                   // 14
     "pub trait Shape { fn sides(&self) -> u32; }\n"    // 15
     "/// Docs of Later.\n"                             // 16
     "pub struct Later;\n"                              // 17
     "pub type Spot = Point;\n"},                       // 18
    {"src/shapes.rs",
     "//! Shapes.\n"                     // 1
     "use super::Point;\n"               // 2
     "pub struct Circle { pub r: f64 }\n"  // 3
     "/// See docs.\n"                   // 4
     "pub fn draw() {}\n"                // 5
     "pub mod deep {\n"                  // 6
     "    pub struct Inner;\n"           // 7
     "}\n"                               // 8
     "pub mod core { pub struct Local; }\n"},  // 9
    {"src/util.rs", "pub fn helper() {}\npub struct Tool;\n"},
};

struct LinkCase {
  std::size_t file;  // index in demo
  page::DocsPlace place;
  std::string dest;
  LinkOutcome outcome;
  std::string href;
};

// The crate "demo" of these files, each on its page beside it.
template <std::size_t N>
page::CrateIndex index_of(const FixtureFile (&sources)[N]) {
  std::vector<page::CrateFile> files;
  for (const FixtureFile& f : sources) {
    page::CrateFile file;
    file.source = f.source;
    file.page = f.source + ".html";
    file.items = page::read_rust_items(f.text);
    files.push_back(std::move(file));
  }
  return page::make_crate_index("demo", std::move(files));
}

constexpr page::DocsPlace later{16, 16, false};     // the docs of Later, at the crate's top
constexpr page::DocsPlace method_new{8, 8, false};  // of Point::new, in its impl
constexpr page::DocsPlace draw{4, 4, false};        // of shapes::draw
constexpr page::DocsPlace shapes_top{1, 1, true};   // the module docs of shapes

const std::string std_url(page::std_docs_url);

TEST(LinkResolver, ResolvesAsRustdocDoes) {
  const LinkCase cases[] = {
      // The forms of a link, to an item on the same page.
      {0, later, "Point", LinkOutcome::Resolved, "#struct.Point"},
      {0, later, "`Point`", LinkOutcome::Resolved, "#struct.Point"},
      {0, later, "struct@Point", LinkOutcome::Resolved, "#struct.Point"},
      {0, later, "Point<T>", LinkOutcome::Resolved, "#struct.Point"},
      {0, later, "Point::<T>::new", LinkOutcome::Resolved, "#Point.method.new"},
      {0, later, "Spot::new", LinkOutcome::Resolved, "#Point.method.new"},
      {0, later, "fn@area", LinkOutcome::Resolved, "#fn.area"},
      {0, later, "area()", LinkOutcome::Resolved, "#fn.area"},
      {0, later, "square!", LinkOutcome::Resolved, "#macro.square"},
      {0, later, "macro@square", LinkOutcome::Resolved, "#macro.square"},
      {0, later, "fn@Point", LinkOutcome::Unresolved, ""},
      // Paths and members.
      {0, later, "self::Point", LinkOutcome::Resolved, "#struct.Point"},
      {0, later, "crate::Point::new", LinkOutcome::Resolved, "#Point.method.new"},
      {0, later, "Point::x", LinkOutcome::Resolved, "#Point.structfield.x"},
      {0, later, "Kind::Flat", LinkOutcome::Resolved, "#Kind.variant.Flat"},
      {0, later, "Shape::sides", LinkOutcome::Resolved, "#Shape.tymethod.sides"},
      {0, later, "crate::shapes::Circle", LinkOutcome::Resolved, "../src/shapes.rs.html#struct.Circle"},
      {0, later, "shapes::deep::Inner", LinkOutcome::Resolved, "../src/shapes.rs.html#deep.struct.Inner"},
      {0, later, "shapes", LinkOutcome::Resolved, "../src/shapes.rs.html"},
      // A rename and a glob.
      {0, later, "Round", LinkOutcome::Resolved, "../src/shapes.rs.html#struct.Circle"},
      {0, later, "Tool", LinkOutcome::Resolved, "../src/util.rs.html#struct.Tool"},
      // Self, and rustdoc's own anchors, in the docs of a method under its impl.
      {0, method_new, "Self::new", LinkOutcome::Resolved, "#Point.method.new"},
      {0, method_new, "Self", LinkOutcome::Resolved, "#struct.Point"},
      {0, method_new, "#method.new", LinkOutcome::Resolved, "#Point.method.new"},
      {0, method_new, "#examples", LinkOutcome::Left, ""},
      // rustdoc's file layout.
      {0, later, "struct.Point.html#method.new", LinkOutcome::Resolved, "#Point.method.new"},
      {0, later, "shapes/struct.Circle.html", LinkOutcome::Resolved, "../src/shapes.rs.html#struct.Circle"},
      {0, later, "shapes/index.html", LinkOutcome::Resolved, "../src/shapes.rs.html"},
      {1, draw, "../enum.Kind.html#variant.Tall", LinkOutcome::Resolved, "../src/lib.rs.html#Kind.variant.Tall"},
      {1, draw, "/demo/struct.Point.html", LinkOutcome::Resolved, "../src/lib.rs.html#struct.Point"},
      {1, draw, "../../std/vec/struct.Vec.html", LinkOutcome::Resolved, std_url + "std/vec/struct.Vec.html"},
      // Scope: a module sees its own items, its uses and super, not its parent's names.
      {1, draw, "Point", LinkOutcome::Resolved, "../src/lib.rs.html#struct.Point"},
      {1, draw, "super::area", LinkOutcome::Resolved, "../src/lib.rs.html#fn.area"},
      {1, draw, "Circle", LinkOutcome::Resolved, "#struct.Circle"},
      {1, draw, "deep::Inner", LinkOutcome::Resolved, "#deep.struct.Inner"},
      {1, draw, "area", LinkOutcome::Unresolved, ""},
      {1, draw, "square!", LinkOutcome::Resolved, "../src/lib.rs.html#macro.square"},
      {1, shapes_top, "Circle", LinkOutcome::Resolved, "#struct.Circle"},
      {1, draw, "core::Local", LinkOutcome::Resolved, "#core.struct.Local"},
      // The standard library.
      {0, later, "std::collections::HashMap", LinkOutcome::Resolved, std_url + "std/collections/struct.HashMap.html"},
      {0, later, "core::fmt::Display", LinkOutcome::Resolved, std_url + "core/fmt/trait.Display.html"},
      {0, later, "Option::map", LinkOutcome::Resolved, std_url + "std/option/enum.Option.html#method.map"},
      {0, later, "None", LinkOutcome::Resolved, std_url + "std/option/enum.Option.html#variant.None"},
      {0, later, "PathBuf", LinkOutcome::Resolved, std_url + "std/path/struct.PathBuf.html"},
      {0, later, "u8::MAX", LinkOutcome::Resolved, std_url + "std/primitive.u8.html#associatedconstant.MAX"},
      {0, later, "std::fs::metadata", LinkOutcome::Resolved, std_url + "std/fs/fn.metadata.html"},
      {0, later, "`true`", LinkOutcome::Resolved, std_url + "std/primitive.bool.html"},
      {0, later, "proc_macro::TokenStream", LinkOutcome::Resolved, std_url + "proc_macro/struct.TokenStream.html"},
      {0, later, "std::TokenStream", LinkOutcome::Resolved, std_url + "std/index.html?search=TokenStream"},
      {0, later, "core::mem::zeroed", LinkOutcome::Resolved, std_url + "core/mem/fn.zeroed.html"},
      {0, later, "std::sync::mpsc", LinkOutcome::Resolved, std_url + "std/sync/mpsc/index.html"},
      {0, later, "alloc::vec::Vec::push", LinkOutcome::Resolved, std_url + "alloc/vec/struct.Vec.html#method.push"},
      {0, later, "std::thread::nonesuch", LinkOutcome::Resolved, std_url + "std/index.html?search=thread::nonesuch"},
      // Not links to items, and links to nothing.
      {0, later, "guide.md", LinkOutcome::Left, ""},
      {0, later, "1", LinkOutcome::Left, ""},
      {0, later, "a b", LinkOutcome::Left, ""},
      {0, later, "Nope", LinkOutcome::Unresolved, ""},
      {0, later, "crate::Nope", LinkOutcome::Unresolved, ""},
      {0, later, "struct.Nope.html", LinkOutcome::Unresolved, ""},
      {0, later, "crate::Point.", LinkOutcome::Unresolved, ""},
      {0, later, "../CHANGELOG.md", LinkOutcome::Left, ""},
  };
  const page::CrateIndex index = index_of(demo);
  const page::CrateLinks links = page::make_crate_links(index);
  for (const LinkCase& c : cases) {
    const page::LinkAnswer answer = page::resolve_doc_link(links, c.file, c.dest, c.place);
    EXPECT_EQ(answer.outcome, c.outcome) << c.dest << " from " << demo[c.file].source << ":" << c.place.first_line;
    EXPECT_EQ(answer.href, c.href) << c.dest << " from " << demo[c.file].source << ":" << c.place.first_line;
  }
  // What one link worked out and kept changes no other's answer, whatever
  // the order they come in.
  for (const bool backwards : {false, true}) {
    page::LinkMemo memo;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const LinkCase& c = cases[backwards ? std::size(cases) - 1 - k : k];
      const page::LinkAnswer answer = page::resolve_doc_link(links, c.file, c.dest, c.place, memo);
      EXPECT_EQ(answer.href, c.href) << c.dest << (backwards ? ", backwards" : "") << ", with a memo";
    }
  }
}

// Modules whose globs all see each other: every path through them is
// walked once, so a name that none has ends without going round, and one
// that only the last has is found.
TEST(LinkResolver, GlobsInACycleEnd) {
  constexpr int count = 14;
  std::string text;
  for (int m = 0; m < count; ++m) {
    text += "pub mod m" + std::to_string(m) + " {\n";
    text += "    /// Docs.\n    pub fn here() {}\n";
    for (int other = 0; other < count; ++other)
      if (other != m) text += "    pub use super::m" + std::to_string(other) + "::*;\n";
    if (m == count - 1) text += "    pub struct Deep;\n";
    text += "}\n";
  }
  std::vector<page::CrateFile> files(1);
  files[0].source = "src/lib.rs";
  files[0].page = "src/lib.rs.html";
  files[0].items = page::read_rust_items(text);
  const page::CrateIndex index = page::make_crate_index("cycle", std::move(files));
  const page::CrateLinks links = page::make_crate_links(index);
  const page::DocsPlace in_m0{2, 2, false};
  const LinkCase cases[] = {
      {0, in_m0, "Deep", LinkOutcome::Resolved, "#m13.struct.Deep"},
      {0, in_m0, "self::Deep", LinkOutcome::Resolved, "#m13.struct.Deep"},
      {0, in_m0, "Missing", LinkOutcome::Unresolved, ""},
      {0, in_m0, "crate::m1::Missing", LinkOutcome::Unresolved, ""},
      {0, in_m0, "here", LinkOutcome::Resolved, "#m0.fn.here"},
  };
  page::LinkMemo memo;
  for (const LinkCase& c : cases) {
    for (const page::LinkAnswer& answer : {page::resolve_doc_link(links, c.file, c.dest, c.place),
                                           page::resolve_doc_link(links, c.file, c.dest, c.place, memo)}) {
      EXPECT_EQ(answer.outcome, c.outcome) << c.dest;
      EXPECT_EQ(answer.href, c.href) << c.dest;
    }
  }
}

TEST(CrateIndex, ModuleFromThePlaceInTheCrate) {
  const struct {
    std::string source;
    bool has_lib;
    std::string target, module;
  } cases[] = {
      {"src/lib.rs", true, "lib", ""},
      {"src/main.rs", true, "main", ""},
      {"src/a.rs", true, "lib", "a"},
      {"src/a/mod.rs", true, "lib", "a"},
      {"src/a/b.rs", false, "main", "a::b"},
      {"crates/x/src/a/b.rs", true, "lib", "a::b"},
      {"src/bin/tool.rs", true, "bin/tool", ""},
      {"src/bin/tool/main.rs", true, "bin/tool", ""},
      {"src/bin/tool/opts.rs", true, "bin/tool", "opts"},
      {"examples/demo.rs", true, "examples/demo.rs", ""},
      {"build.rs", true, "build.rs", ""},
  };
  for (const auto& c : cases) {
    const page::ModulePlace place = page::module_place(c.source, c.has_lib);
    EXPECT_EQ(place.target, c.target) << c.source;
    EXPECT_EQ(place.module, c.module) << c.source;
  }
  EXPECT_EQ(page::relative_page_href("src/a/b.rs.html", "src/lib.rs.html"), "../../src/lib.rs.html");
  EXPECT_EQ(page::relative_page_href("src/lib.rs.html", "src/lib.rs.html"), "");
}

// `#[path]` on a `mod x;` makes its file that module, whatever its name says,
// and a link through it lands there.
TEST(CrateIndex, PathAttributeNamesTheModulesFile) {
  const FixtureFile crate[] = {
      {"src/lib.rs", "//! See [`crate::Buf`].\n#[path = \"buffer.rs\"]\nmod buffer_;\npub use buffer_::Buf;\n"
                     "#[cfg(unix)]\n#[path = \"sys/../unix.rs\"]\nmod imp;\n"},
      {"src/buffer.rs", "pub struct Buf;\n"},
      {"src/unix.rs", "pub fn f() {}\n"},
  };
  const page::CrateIndex index = index_of(crate);
  EXPECT_EQ(index.files[1].module, "buffer_");
  EXPECT_EQ(index.files[2].module, "imp");
  const page::CrateLinks links = page::make_crate_links(index);
  EXPECT_EQ(page::resolve_doc_link(links, 0, "crate::Buf", {1, 1, true}).href, "../src/buffer.rs.html#struct.Buf");
}

}  // namespace
