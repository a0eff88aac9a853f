/*
 * Holds the table of supported traits and finds the items of one by its name. The table has one
 * row per item, with the trait's name repeated, and a second array with the same indexes is
 * derived from it at compile time, holding the items alone. lookup searches the names in the first
 * and returns a span into the second. Both arrays are constants with static storage, so a returned
 * span stays valid for the whole run and no setup call is needed.
 */
#include "stubwright/trait_catalogue.h"

#include <array>

namespace stubwright {
namespace {

// Ties an item to its trait. The name serves the search alone and is not part of what lookup
// returns.
struct CatalogueRow {
  std::string_view trait;
  TraitItem item;
};

// The three fields after the name stay empty; item_text does not read them for an associated type.
constexpr TraitItem type(std::string_view name) { return {TraitItemKind::AssociatedType, name, {}, {}, {}}; }

// returns has no default, so each method row has to state its return type or pass none; generics
// may be left out.
constexpr TraitItem method(std::string_view name, std::string_view params,
                           std::optional<std::string_view> returns,
                           std::optional<std::string_view> generics = std::nullopt) {
  return {TraitItemKind::Method, name, params, returns, generics};
}

// Fills the returns column of a method that returns nothing, such as Extend's and Hash's;
// item_text then leaves out the arrow.
constexpr auto none = std::nullopt;
// For "impl Add<i32> for Foo" the placeholder becomes the text between the brackets, giving "self,
// rhs: i32".
constexpr std::string_view binary_operand = "self, rhs: RHS";
// The nine formatting traits share this signature. It holds no placeholder word, so the
// replacements leave it as it is.
constexpr std::string_view fmt_params = "&self, f: &mut fmt::Formatter";
constexpr std::string_view fmt_returns = "Result<(), fmt::Error>";

// One row per item; the consecutive rows of a trait are its list, in order.
constexpr CatalogueRow catalogue[] = {
    // Two-operand operators.
    {"Add", type("Output")},    {"Add", method("add", binary_operand, "Self::Output")},
    {"Sub", type("Output")},    {"Sub", method("sub", binary_operand, "Self::Output")},
    {"Mul", type("Output")},    {"Mul", method("mul", binary_operand, "Self::Output")},
    {"Div", type("Output")},    {"Div", method("div", binary_operand, "Self::Output")},
    {"Rem", type("Output")},    {"Rem", method("rem", binary_operand, "Self::Output")},
    {"BitAnd", type("Output")}, {"BitAnd", method("bitand", binary_operand, "Self::Output")},
    {"BitOr", type("Output")},  {"BitOr", method("bitor", binary_operand, "Self::Output")},
    {"BitXor", type("Output")}, {"BitXor", method("bitxor", binary_operand, "Self::Output")},
    {"Shl", type("Output")},    {"Shl", method("shl", binary_operand, "Self::Output")},
    {"Shr", type("Output")},    {"Shr", method("shr", binary_operand, "Self::Output")},

    // One-operand operators.
    {"Neg", type("Output")},    {"Neg", method("neg", "self", "Self::Output")},
    {"Not", type("Output")},    {"Not", method("not", "self", "Self::Output")},

    // Formatting.
    {"Binary", method("fmt", fmt_params, fmt_returns)},
    {"Debug", method("fmt", fmt_params, fmt_returns)},
    {"Display", method("fmt", fmt_params, fmt_returns)},
    {"LowerExp", method("fmt", fmt_params, fmt_returns)},
    {"LowerHex", method("fmt", fmt_params, fmt_returns)},
    {"Octal", method("fmt", fmt_params, fmt_returns)},
    {"Pointer", method("fmt", fmt_params, fmt_returns)},
    {"UpperExp", method("fmt", fmt_params, fmt_returns)},
    {"UpperHex", method("fmt", fmt_params, fmt_returns)},

    // trait                   name            params                          returns                   generics
    {"AsMut",               method("as_mut",      "&mut self",                    "&mut PARAM")},
    {"AsRef",               method("as_ref",      "&self",                        "&PARAM")},
    {"Borrow",              method("borrow",      "&self",                        "&PARAM")},
    {"BorrowMut",           method("borrow_mut",  "&mut self",                    "&mut PARAM")},
    {"Clone",               method("clone",       "&self",                        "SELF")},
    {"Default",             method("default",     "",                             "SELF")},
    {"Deref",               type("Target")},
    {"Deref",               method("deref",       "&'a self",                     "&'a Self::Target",       "'a")},
    {"DerefMut",            type("Target")},
    {"DerefMut",            method("deref_mut",   "&'a mut self",                 "&'a mut Self::Target",   "'a")},
    {"DoubleEndedIterator", method("next_back",   "&mut self",                    "Option<Self::Item>")},
    {"Error",               method("description", "&self",                        "&str")},
    {"Error",               method("cause",       "&self",                        "Option<&Error>")},
    {"ExactLenIterator",    method("len",         "&self",                        "usize")},
    {"Extend",              method("extend",      "&mut self, iterable: T",       none,                     "T: IntoIterator<Item=PARAM>")},
    {"From",                method("from",        "PARAM",                        "SELF")},
    {"FromIterator",        method("from_iter",   "iterator: T",                  "SELF",                   "T: IntoIterator<Item=PARAM>")},
    {"FromStr",             type("Err")},
    {"FromStr",             method("from_str",    "s: &str",                      "Result<SELF, Self::Err>")},
    {"Hash",                method("hash",        "&self, state: &mut H",         none,                     "H: Hasher")},
    {"Index",               type("Output")},
    {"Index",               method("index",       "&'a self, index: PARAM",       "&'a Self::Output",       "'a")},
    {"IndexMut",            type("Output")},
    {"IndexMut",            method("index_mut",   "&'a mut self, index: PARAM",   "&'a mut Self::Output",   "'a")},
    {"Into",                method("into",        "self",                         "PARAM")},
    {"IntoCow",             method("into_cow",    "self",                         "Cow<PARAM>")},
    {"IntoIterator",        type("Item")},
    {"IntoIterator",        type("IntoIter")},
    {"IntoIterator",        method("into_iter",   "self",                         "Self::IntoIter")},
    {"Iterator",            type("Item")},
    {"Iterator",            method("next",        "&mut self",                    "Option<Self::Item>")},
    {"PartialEq",           method("eq",          "&self, other: &RHS",           "bool")},
    {"PartialOrd",          method("partial_cmp", "&self, other: &RHS",           "Option<Ordering>")},
    {"ToOwned",             type("Owned")},
    {"ToOwned",             method("to_owned",    "&self",                        "Self::Owned")},
};

// Taken from the table itself, so a new row needs no count changed by hand.
constexpr std::size_t row_count = std::size(catalogue);

// The items are read out of the rows into one array laid out the same way, so
// that a trait's list is a contiguous span.
constexpr std::array<TraitItem, row_count> items = [] {
  std::array<TraitItem, row_count> all{};
  // Index i must mean the same item in both arrays, because lookup uses row numbers found in
  // catalogue as positions in items.
  for (std::size_t i = 0; i < row_count; ++i) all[i] = catalogue[i].item;
  return all;
}();

}  // namespace

// Finds the first row with the name, then extends the range while the name repeats. For "Sub" the
// first row is 2 and the scan stops at 4, which gives a span of two items.
std::optional<std::span<const TraitItem>> lookup(std::string_view trait_name) {
  for (std::size_t first = 0; first < row_count; ++first) {
    if (catalogue[first].trait != trait_name) continue;
    // The range ends at the first row of another trait. A row added for the same trait further
    // down would be left out without any error, so a trait's rows must stay together.
    std::size_t last = first + 1;
    while (last < row_count && catalogue[last].trait == trait_name) ++last;
    return std::span<const TraitItem>(items.data() + first, last - first);
  }
  // An empty name also ends here, as no row has one.
  return std::nullopt;
}

}  // namespace stubwright
