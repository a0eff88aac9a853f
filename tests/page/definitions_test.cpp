// Names in the code linked to their definitions: a table of names as the
// code uses them, and where each leads in a small crate of two files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page/definitions.h"

namespace {

struct NameCase {
  page::NameKind kind;
  std::string name;
  std::string path;
  std::string want;  // "file:anchor", or "" for no link
};

TEST(Definitions, ANameLinksWhereTheCrateDefinesItOnce) {
  page::CrateNames names;
  const page::FileItems lib = page::read_rust_items(
      "pub struct Foo;\nimpl Foo { pub fn new() -> Self { Foo } }\npub fn helper() {}\nmacro_rules! m { () => {} }\n"
      "pub mod shapes;\npub trait Area { fn area(&self) -> f64; }\nfn twice() {}\n");
  const page::FileItems other = page::read_rust_items("pub struct Circle;\nfn twice() {}\nimpl crate::Area for Circle { fn area(&self) -> f64 { 1.0 } }\n");
  page::add_defined_names(names, 0, lib);
  page::add_defined_names(names, 1, other);
  page::size_defined_names_exactly(names);
  using K = page::NameKind;
  const NameCase cases[] = {
      {K::Type, "Foo", "", "0:struct.Foo"},
      {K::Value, "Foo", "", "0:struct.Foo"},          // a unit struct as a value
      {K::Value, "helper", "", "0:fn.helper"},
      {K::Macro, "m", "", "0:macro.m"},
      {K::Type, "Circle", "", "1:struct.Circle"},     // in another file of the crate
      {K::Type, "Area", "crate", "0:trait.Area"},     // through crate::
      {K::Value, "new", "Foo", "0:Foo.method.new"},   // Type::name
      {K::Value, "new", "Foo::<u8>", "0:Foo.method.new"},
      {K::Value, "twice", "", ""},                    // defined twice: no link
      {K::Method, "area", "", ""},                    // a method of two impls
      {K::Type, "Error", "io", ""},                   // a path out of the crate
      {K::Type, "Circle", "shapes", "1:struct.Circle"},  // through a module of the crate
      {K::Type, "helper", "", ""},                    // a function is no type
      {K::Type, "Missing", "", ""},
      {K::None, "Foo", "", ""},                       // a definition's own name
  };
  for (const NameCase& c : cases) {
    const std::optional<page::DefinedPlace> place = page::find_definition(names, c.kind, c.name, c.path);
    const std::string got = !place ? "" : std::to_string(place->file) + ":" + place->anchor();
    EXPECT_EQ(got, c.want) << c.path << "::" << c.name;
  }
}

TEST(Definitions, PageLinkerWritesInPageAndOtherPageHrefs) {
  page::CrateNames names;
  const page::FileItems here = page::read_rust_items("pub struct Here;\n");
  const page::FileItems there = page::read_rust_items("pub struct There;\n");
  page::add_defined_names(names, 0, here);
  page::add_defined_names(names, 1, there);
  page::size_defined_names_exactly(names);
  const page::NameLinker linker = page::page_name_linker(names, 0, [](std::size_t file) {
    return "../other" + std::to_string(file) + ".rs.html";
  });
  std::string href;
  EXPECT_TRUE(linker(page::NameKind::Type, "Here", "", href));
  EXPECT_EQ(href, "#struct.Here");
  href.clear();
  EXPECT_TRUE(linker(page::NameKind::Type, "There", "", href));
  EXPECT_EQ(href, "../other1.rs.html#struct.There");
  href.clear();
  EXPECT_FALSE(linker(page::NameKind::Type, "Nowhere", "", href));
}

}  // namespace
