#include "stubwright/trait_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace stubwright {
namespace {

// One item as one line: kind, name, then params, returns and generics where
// they apply ("-" for absent), so that lists compare as text.
std::string describe(std::span<const TraitItem> items) {
  std::string text;
  for (const TraitItem& item : items) {
    if (item.kind == TraitItemKind::AssociatedType) {
      text += "type " + std::string(item.name) + "\n";
      continue;
    }
    text += "method " + std::string(item.name) + " (" + std::string(item.params) + ") -> " +
            std::string(item.returns.value_or("-")) + " <" + std::string(item.generics.value_or("-")) + ">\n";
  }
  return text;
}

struct Entry {
  const char* trait;
  const char* items;
};

const std::string fmt = "method fmt (&self, f: &mut fmt::Formatter) -> Result<(), fmt::Error> <->\n";
const std::string binary(const char* name) {
  return std::string("type Output\nmethod ") + name + " (self, rhs: RHS) -> Self::Output <->\n";
}
const std::string unary(const char* name) {
  return std::string("type Output\nmethod ") + name + " (self) -> Self::Output <->\n";
}

TEST(Lookup, EveryCatalogueTraitYieldsItsItemsInOrder) {
  const std::pair<std::string, std::string> entries[] = {
      {"Add", binary("add")},       {"Sub", binary("sub")},       {"Mul", binary("mul")},
      {"Div", binary("div")},       {"Rem", binary("rem")},       {"BitAnd", binary("bitand")},
      {"BitOr", binary("bitor")},   {"BitXor", binary("bitxor")}, {"Shl", binary("shl")},
      {"Shr", binary("shr")},       {"Neg", unary("neg")},        {"Not", unary("not")},
      {"Binary", fmt},   {"Debug", fmt},    {"Display", fmt},  {"LowerExp", fmt}, {"LowerHex", fmt},
      {"Octal", fmt},    {"Pointer", fmt},  {"UpperExp", fmt}, {"UpperHex", fmt},
      {"AsMut", "method as_mut (&mut self) -> &mut PARAM <->\n"},
      {"AsRef", "method as_ref (&self) -> &PARAM <->\n"},
      {"Borrow", "method borrow (&self) -> &PARAM <->\n"},
      {"BorrowMut", "method borrow_mut (&mut self) -> &mut PARAM <->\n"},
      {"Clone", "method clone (&self) -> SELF <->\n"},
      {"Default", "method default () -> SELF <->\n"},
      {"Deref", "type Target\nmethod deref (&'a self) -> &'a Self::Target <'a>\n"},
      {"DerefMut", "type Target\nmethod deref_mut (&'a mut self) -> &'a mut Self::Target <'a>\n"},
      {"DoubleEndedIterator", "method next_back (&mut self) -> Option<Self::Item> <->\n"},
      {"Error", "method description (&self) -> &str <->\nmethod cause (&self) -> Option<&Error> <->\n"},
      {"ExactLenIterator", "method len (&self) -> usize <->\n"},
      {"Extend", "method extend (&mut self, iterable: T) -> - <T: IntoIterator<Item=PARAM>>\n"},
      {"From", "method from (PARAM) -> SELF <->\n"},
      {"FromIterator", "method from_iter (iterator: T) -> SELF <T: IntoIterator<Item=PARAM>>\n"},
      {"FromStr", "type Err\nmethod from_str (s: &str) -> Result<SELF, Self::Err> <->\n"},
      {"Hash", "method hash (&self, state: &mut H) -> - <H: Hasher>\n"},
      {"Index", "type Output\nmethod index (&'a self, index: PARAM) -> &'a Self::Output <'a>\n"},
      {"IndexMut", "type Output\nmethod index_mut (&'a mut self, index: PARAM) -> &'a mut Self::Output <'a>\n"},
      {"Into", "method into (self) -> PARAM <->\n"},
      {"IntoCow", "method into_cow (self) -> Cow<PARAM> <->\n"},
      {"IntoIterator", "type Item\ntype IntoIter\nmethod into_iter (self) -> Self::IntoIter <->\n"},
      {"Iterator", "type Item\nmethod next (&mut self) -> Option<Self::Item> <->\n"},
      {"PartialEq", "method eq (&self, other: &RHS) -> bool <->\n"},
      {"PartialOrd", "method partial_cmp (&self, other: &RHS) -> Option<Ordering> <->\n"},
      {"ToOwned", "type Owned\nmethod to_owned (&self) -> Self::Owned <->\n"},
  };
  static_assert(std::size(entries) == 46);
  for (const auto& [trait, items] : entries) {
    const auto found = lookup(trait);
    ASSERT_TRUE(found.has_value()) << trait;
    EXPECT_EQ(describe(*found), items) << trait;
  }
}

TEST(Lookup, EmptyParamsArePresentAndAbsentTextsAreAbsent) {
  const auto default_items = *lookup("Default");
  ASSERT_EQ(default_items.size(), 1u);
  EXPECT_TRUE(default_items[0].params.empty());
  EXPECT_FALSE(default_items[0].generics.has_value());
  const auto hash = *lookup("Hash");
  EXPECT_FALSE(hash[0].returns.has_value());
}

TEST(Lookup, OnlyWholeExactNamesAreFound) {
  const char* const unknown[] = {
      "add", "display", "ADD", "ops::Add", "fmt::Display", "::Add", "Add ", " Add", "Ad", "Adds",
      "ExactSizeIterator", "DoubleEndedIterators", "", "Iter", "Errors", "Foo",
  };
  for (const char* name : unknown) EXPECT_FALSE(lookup(name).has_value()) << name;
  EXPECT_FALSE(lookup(std::string_view("Add\0", 4)).has_value());
}

}  // namespace
}  // namespace stubwright
