/*
 * Turns Rust paths into documentation URLs from tables fixed at compile time, with no state that
 * changes between calls. A bare name can first be turned into a path by the prelude table.
 * std_link then looks a path up whole, and failing that without its last segment, and builds the
 * URL from the item's kind, the crates that have it and the member left over. A path it cannot
 * place still gets a URL, a module's index or a search, so an answer from std_link is no proof
 * that the item exists. Primitives skip the item table and share only the member anchors.
 */
#include "page/std_links.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace page {
namespace {

struct StdItem {
  std::string_view path;  // below the crate
  std::string_view kind;  // rustdoc's file prefix, or "mod"
  unsigned crates;        // 1 std, 2 core, 4 alloc, 8 proc_macro: those that have its page
};

// Every item with a page of its own, sorted by path (tools/make-std-items).
constexpr StdItem std_items[] = {
#include "page/std_items.inc"
};

// Binary search, so the table must stay sorted by the byte order of string_view's `<`; an entry
// out of place could make lookups miss it or others. The pointer is into the static table and
// stays valid.
const StdItem* find_std_item(std::string_view path) {
  const auto at = std::lower_bound(std::begin(std_items), std::end(std_items), path,
                                   [](const StdItem& item, std::string_view p) { return item.path < p; });
  // lower_bound gives the first path not less than the one sought, which may be a longer or later
  // one, hence the equality test.
  return at != std::end(std_items) && at->path == path ? at : nullptr;
}

// Kinds whose last path segment may be a member. A module is not among them, so an unknown name
// below a module is not taken for a member of it.
bool is_member_holder(std::string_view kind) {
  return kind == "struct" || kind == "enum" || kind == "union" || kind == "trait" || kind == "type";
}

// The item a path names, or the item whose member it names ("vec::Vec::new"),
// and that member.
std::pair<const StdItem*, std::string_view> std_item_of(std::string_view path) {
  // The whole path goes first, so an item with its own page is never read as a member of its
  // parent.
  if (const StdItem* item = find_std_item(path)) return {item, {}};
  // Only one segment is taken off: "option::Option::Some" gives the holder "option::Option" and
  // the member "Some".
  const std::size_t last = path.rfind("::");
  if (last == std::string_view::npos) return {nullptr, {}};
  const StdItem* holder = find_std_item(path.substr(0, last));
  if (holder == nullptr || !is_member_holder(holder->kind)) return {nullptr, {}};
  // The member itself is not checked against anything; any last segment below a known holder is
  // accepted.
  return {holder, path.substr(last + 2)};
}

// The prelude's names, for a name used with no path.
constexpr std::pair<std::string_view, std::string_view> prelude[] = {
    {"Option", "option::Option"},        {"Some", "option::Option::Some"},
    {"None", "option::Option::None"},    {"Result", "result::Result"},
    {"Ok", "result::Result::Ok"},        {"Err", "result::Result::Err"},
    {"Vec", "vec::Vec"},                 {"String", "string::String"},
    {"ToString", "string::ToString"},    {"Box", "boxed::Box"},
    {"ToOwned", "borrow::ToOwned"},      {"Clone", "clone::Clone"},
    {"Copy", "marker::Copy"},            {"Send", "marker::Send"},
    {"Sync", "marker::Sync"},            {"Sized", "marker::Sized"},
    {"Unpin", "marker::Unpin"},          {"Drop", "ops::Drop"},
    {"Fn", "ops::Fn"},                   {"FnMut", "ops::FnMut"},
    {"FnOnce", "ops::FnOnce"},           {"Iterator", "iter::Iterator"},
    {"IntoIterator", "iter::IntoIterator"}, {"DoubleEndedIterator", "iter::DoubleEndedIterator"},
    {"ExactSizeIterator", "iter::ExactSizeIterator"}, {"Extend", "iter::Extend"},
    {"FromIterator", "iter::FromIterator"}, {"Default", "default::Default"},
    {"Eq", "cmp::Eq"},                   {"PartialEq", "cmp::PartialEq"},
    {"Ord", "cmp::Ord"},                 {"PartialOrd", "cmp::PartialOrd"},
    {"AsRef", "convert::AsRef"},         {"AsMut", "convert::AsMut"},
    {"Into", "convert::Into"},           {"From", "convert::From"},
    {"TryFrom", "convert::TryFrom"},     {"TryInto", "convert::TryInto"},
    {"Debug", "fmt::Debug"},             {"Hash", "hash::Hash"},
    {"drop", "mem::drop"},
    {"println", "println"},              {"print", "print"},
    {"eprintln", "eprintln"},            {"format", "format"},
    {"write", "write"},                  {"writeln", "writeln"},
    {"vec", "vec"},                      {"panic", "panic"},
    {"assert", "assert"},                {"assert_eq", "assert_eq"},
    {"assert_ne", "assert_ne"},          {"debug_assert", "debug_assert"},
    {"unreachable", "unreachable"},      {"todo", "todo"},
    {"unimplemented", "unimplemented"},  {"matches", "matches"},
    {"format_args", "format_args"},
};

constexpr std::string_view primitives[] = {
    "bool", "char", "str", "u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128",
    "isize", "f32", "f64", "slice", "array", "tuple", "unit", "never", "pointer", "reference", "fn",
};

bool is_type_name(std::string_view segment) { return !segment.empty() && segment[0] >= 'A' && segment[0] <= 'Z'; }

// A member's anchor on its item's page, as rustdoc spells it.
std::string member_anchor(std::string_view kind, std::string_view member) {
  if (member.empty()) return {};
  // Tested before the constant rule, or an all-capital variant would get a constant's anchor.
  if (kind == "enum" && is_type_name(member)) return "#variant." + std::string(member);
  // A lone capital counts as a type, not a constant. With more letters, one lowercase ASCII letter
  // decides: "MAX" is a constant, "Item" a type, "new" a method.
  bool upper = member.size() > 1;
  for (const char c : member) upper = upper && !(c >= 'a' && c <= 'z');
  if (upper) return "#associatedconstant." + std::string(member);
  if (is_type_name(member)) return "#associatedtype." + std::string(member);
  return "#method." + std::string(member);
}

// "a::b" as "a/b".
std::string slashed(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path.substr(i).starts_with("::")) {
      out += '/';
      // Steps over the second colon; the loop's own increment passes the first.
      ++i;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace

std::string std_link(std::string_view crate, std::string_view path) {
  if (path.empty()) return std::string(std_docs_url) + std::string(crate) + "/index.html";
  // Any crate name but these three gets the bit of std. The 7 below is std, core and alloc
  // together (1 + 2 + 4).
  const unsigned bit = crate == "core" ? 2 : crate == "alloc" ? 4 : crate == "proc_macro" ? 8 : 1;
  // proc_macro is a crate apart: its items are no std's, nor std's its.
  if (const auto [item, member] = std_item_of(path);
      item != nullptr && ((item->crates & bit) != 0 || (bit != 8 && (item->crates & 7) != 0))) {
    // Under the crate asked for when it has the page, else under one that has.
    const std::string_view home = (item->crates & bit) != 0 ? crate
                                  : (item->crates & 1) != 0 ? "std"
                                  : (item->crates & 2) != 0 ? "core"
                                                            : "alloc";
    std::string url = std::string(std_docs_url) + std::string(home) + "/";
    // A module's page is the index of its own folder. No member can be left here, since a module
    // is matched only by its whole path.
    if (item->kind == "mod") return url + slashed(item->path) + "/index.html";
    // For "vec::Vec::new" with the holder's kind "struct", the parts are "vec/", "struct.Vec.html"
    // and "#method.new". A path without "::" adds no folder and is used whole as the file name.
    const std::size_t last = item->path.rfind("::");
    if (last != std::string_view::npos) url += slashed(item->path.substr(0, last)) + "/";
    url += std::string(item->kind) + "." +
           std::string(item->path.substr(last == std::string_view::npos ? 0 : last + 2)) + ".html";
    return url + member_anchor(item->kind, member);
  }
  // Reached when the path is unknown, or when its item belongs to the other side of the proc_macro
  // divide.
  const std::string base = std::string(std_docs_url) + std::string(crate) + "/";
  bool modules = true;
  for (const char c : path) modules = modules && !(c >= 'A' && c <= 'Z');
  // A top module ("collections"); a deeper lowercase path may as well be a
  // function, so it is searched for.
  if (modules && path.find("::") == std::string_view::npos) return base + std::string(path) + "/index.html";
  return base + "index.html?search=" + std::string(path);
}

// Looks at no crate bits, so a path can be known here while std_link, asked under a crate that
// lacks it, falls back to a search.
bool std_knows(std::string_view path) { return std_item_of(path).first != nullptr; }

std::string_view std_prelude_path(std::string_view name) {
  for (const auto& [prelude_name, path] : prelude)
    if (prelude_name == name) return path;
  // Empty means the name is not in the prelude table; passed on to std_link, an empty path would
  // give the crate's index.
  return {};
}

bool is_primitive(std::string_view name) {
  for (const std::string_view p : primitives)
    if (p == name) return true;
  return false;
}

// The name is not checked here; is_primitive does that. The empty kind rules out the variant
// anchor, so "u8" with "MAX" ends in "std/primitive.u8.html#associatedconstant.MAX", and an empty
// member leaves the plain page.
std::string primitive_link(std::string_view name, std::string_view member) {
  return std::string(std_docs_url) + "std/primitive." + std::string(name) + ".html" + member_anchor("", member);
}

}  // namespace page
