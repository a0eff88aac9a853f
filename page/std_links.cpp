/*
 * Turns a path into the standard library, or a primitive's name, into the address of its
 * documentation page. std_link looks the path up in a fixed table that gives each item's kind,
 * since the kind is part of the page's file name, and falls back to a module index or a search
 * when nothing matches. std_prelude_path gives a bare name the form that std_link and std_knows
 * take. primitive_link needs no table, and both link functions leave the anchor to member_anchor.
 * The tables are constant, so the calls share no changing state and need no order.
 */
#include "page/std_links.h"

#include <utility>

namespace page {
namespace {

// One page of the documentation. Both parts go into the address: "sync::Arc" with "struct" becomes
// "sync/struct.Arc.html", so a wrong kind gives a link to a page that is not there.
struct StdItem {
  std::string_view path;  // below the crate
  std::string_view kind;  // rustdoc's file prefix
};

// The items of the standard library that docs link to most, by their home
// module. A path below one of them is a member of it.
constexpr StdItem std_items[] = {
    {"option::Option", "enum"},          {"result::Result", "enum"},
    {"vec::Vec", "struct"},              {"string::String", "struct"},
    {"string::ToString", "trait"},       {"boxed::Box", "struct"},
    {"rc::Rc", "struct"},                {"rc::Weak", "struct"},
    {"sync::Arc", "struct"},             {"sync::Weak", "struct"},
    {"sync::Mutex", "struct"},           {"sync::RwLock", "struct"},
    {"sync::MutexGuard", "struct"},      {"sync::Once", "struct"},
    {"sync::OnceLock", "struct"},        {"sync::Condvar", "struct"},
    {"sync::atomic::AtomicBool", "struct"}, {"sync::atomic::AtomicUsize", "struct"},
    {"sync::atomic::AtomicU64", "struct"},  {"sync::atomic::AtomicU32", "struct"},
    {"sync::atomic::AtomicIsize", "struct"}, {"sync::atomic::AtomicPtr", "struct"},
    {"sync::atomic::Ordering", "enum"},  {"sync::mpsc::Sender", "struct"},
    {"sync::mpsc::Receiver", "struct"},  {"sync::mpsc::channel", "fn"},
    {"cell::Cell", "struct"},            {"cell::RefCell", "struct"},
    {"cell::UnsafeCell", "struct"},      {"cell::OnceCell", "struct"},
    {"collections::HashMap", "struct"},  {"collections::HashSet", "struct"},
    {"collections::BTreeMap", "struct"}, {"collections::BTreeSet", "struct"},
    {"collections::VecDeque", "struct"}, {"collections::BinaryHeap", "struct"},
    {"collections::LinkedList", "struct"}, {"collections::hash_map::Entry", "enum"},
    {"collections::hash_map::RandomState", "struct"}, {"collections::btree_map::Entry", "enum"},
    {"hash::Hash", "trait"},             {"hash::Hasher", "trait"},
    {"hash::BuildHasher", "trait"},      {"hash::BuildHasherDefault", "struct"},
    {"iter::Iterator", "trait"},         {"iter::IntoIterator", "trait"},
    {"iter::DoubleEndedIterator", "trait"}, {"iter::ExactSizeIterator", "trait"},
    {"iter::FromIterator", "trait"},     {"iter::Extend", "trait"},
    {"iter::FusedIterator", "trait"},    {"iter::Peekable", "struct"},
    {"iter::once", "fn"},                {"iter::repeat", "fn"},
    {"iter::empty", "fn"},               {"iter::Sum", "trait"},
    {"clone::Clone", "trait"},           {"marker::Copy", "trait"},
    {"marker::Send", "trait"},           {"marker::Sync", "trait"},
    {"marker::Sized", "trait"},          {"marker::Unpin", "trait"},
    {"marker::PhantomData", "struct"},   {"marker::PhantomPinned", "struct"},
    {"ops::Drop", "trait"},              {"ops::Fn", "trait"},
    {"ops::FnMut", "trait"},             {"ops::FnOnce", "trait"},
    {"ops::Deref", "trait"},             {"ops::DerefMut", "trait"},
    {"ops::Index", "trait"},             {"ops::IndexMut", "trait"},
    {"ops::Add", "trait"},               {"ops::Sub", "trait"},
    {"ops::Mul", "trait"},               {"ops::Div", "trait"},
    {"ops::Neg", "trait"},               {"ops::Not", "trait"},
    {"ops::AddAssign", "trait"},         {"ops::BitOr", "trait"},
    {"ops::BitAnd", "trait"},            {"ops::Range", "struct"},
    {"ops::RangeInclusive", "struct"},   {"ops::RangeBounds", "trait"},
    {"ops::Bound", "enum"},              {"ops::ControlFlow", "enum"},
    {"default::Default", "trait"},       {"cmp::Eq", "trait"},
    {"cmp::PartialEq", "trait"},         {"cmp::Ord", "trait"},
    {"cmp::PartialOrd", "trait"},        {"cmp::Ordering", "enum"},
    {"cmp::Reverse", "struct"},          {"cmp::min", "fn"},
    {"cmp::max", "fn"},                  {"convert::AsRef", "trait"},
    {"convert::AsMut", "trait"},         {"convert::From", "trait"},
    {"convert::Into", "trait"},          {"convert::TryFrom", "trait"},
    {"convert::TryInto", "trait"},       {"convert::Infallible", "enum"},
    {"borrow::Borrow", "trait"},         {"borrow::BorrowMut", "trait"},
    {"borrow::Cow", "enum"},             {"borrow::ToOwned", "trait"},
    {"fmt::Debug", "trait"},             {"fmt::Display", "trait"},
    {"fmt::Formatter", "struct"},        {"fmt::Result", "type"},
    {"fmt::Error", "struct"},            {"fmt::Write", "trait"},
    {"fmt::Arguments", "struct"},        {"str::FromStr", "trait"},
    {"str::Utf8Error", "struct"},        {"str::from_utf8", "fn"},
    {"string::FromUtf8Error", "struct"}, {"error::Error", "trait"},
    {"io::Read", "trait"},               {"io::Write", "trait"},
    {"io::BufRead", "trait"},            {"io::Seek", "trait"},
    {"io::Error", "struct"},             {"io::ErrorKind", "enum"},
    {"io::Result", "type"},              {"io::BufReader", "struct"},
    {"io::BufWriter", "struct"},         {"io::Cursor", "struct"},
    {"io::SeekFrom", "enum"},            {"io::Stdin", "struct"},
    {"io::Stdout", "struct"},            {"io::stdin", "fn"},
    {"io::stdout", "fn"},                {"fs::File", "struct"},
    {"fs::OpenOptions", "struct"},       {"fs::read", "fn"},
    {"fs::read_to_string", "fn"},        {"fs::write", "fn"},
    {"path::Path", "struct"},            {"path::PathBuf", "struct"},
    {"ffi::OsStr", "struct"},            {"ffi::OsString", "struct"},
    {"ffi::CStr", "struct"},             {"ffi::CString", "struct"},
    {"ffi::c_void", "enum"},             {"time::Duration", "struct"},
    {"time::Instant", "struct"},         {"time::SystemTime", "struct"},
    {"thread::spawn", "fn"},             {"thread::JoinHandle", "struct"},
    {"thread::sleep", "fn"},             {"net::TcpStream", "struct"},
    {"net::TcpListener", "struct"},      {"net::UdpSocket", "struct"},
    {"net::SocketAddr", "enum"},         {"net::IpAddr", "enum"},
    {"net::Ipv4Addr", "struct"},         {"net::Ipv6Addr", "struct"},
    {"future::Future", "trait"},         {"future::IntoFuture", "trait"},
    {"pin::Pin", "struct"},              {"task::Poll", "enum"},
    {"task::Context", "struct"},         {"task::Waker", "struct"},
    {"ptr::NonNull", "struct"},          {"ptr::null", "fn"},
    {"ptr::null_mut", "fn"},             {"mem::size_of", "fn"},
    {"mem::swap", "fn"},                 {"mem::replace", "fn"},
    {"mem::take", "fn"},                 {"mem::drop", "fn"},
    {"mem::forget", "fn"},               {"mem::transmute", "fn"},
    {"mem::MaybeUninit", "union"},       {"mem::ManuallyDrop", "struct"},
    {"num::NonZeroUsize", "struct"},     {"num::NonZeroU32", "struct"},
    {"num::NonZeroU64", "struct"},       {"num::ParseIntError", "struct"},
    {"num::Wrapping", "struct"},         {"any::Any", "trait"},
    {"any::TypeId", "struct"},           {"alloc::Layout", "struct"},
    {"alloc::GlobalAlloc", "trait"},     {"alloc::Allocator", "trait"},
    {"process::Command", "struct"},      {"process::exit", "fn"},
    {"env::args", "fn"},                 {"env::var", "fn"},
    {"slice::Iter", "struct"},           {"char::from_u32", "fn"},
    {"panic::catch_unwind", "fn"},       {"panic::UnwindSafe", "trait"},
    {"hint::black_box", "fn"},           {"array::IntoIter", "struct"},
    // Macros live at the crate's top.
    {"println", "macro"},                {"print", "macro"},
    {"eprintln", "macro"},               {"format", "macro"},
    {"write", "macro"},                  {"writeln", "macro"},
    {"vec", "macro"},                    {"panic", "macro"},
    {"assert", "macro"},                 {"assert_eq", "macro"},
    {"assert_ne", "macro"},              {"debug_assert", "macro"},
    {"unreachable", "macro"},            {"todo", "macro"},
    {"unimplemented", "macro"},          {"matches", "macro"},
    {"format_args", "macro"},            {"include_str", "macro"},
    {"include_bytes", "macro"},          {"concat", "macro"},
    {"stringify", "macro"},              {"thread_local", "macro"},
};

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

// These are the names rustdoc gives the pages, not Rust's own spelling of the types: "slice" is
// listed and "[u8]" is not, so a type written with symbols has to be turned into its page name
// before it is looked up.
constexpr std::string_view primitives[] = {
    "bool", "char", "str", "u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128",
    "isize", "f32", "f64", "slice", "array", "tuple", "unit", "never", "pointer", "reference", "fn",
};

// Goes by the first letter alone, and only ASCII capitals count. The check for an empty segment
// comes first because segment[0] may not be read without it.
bool is_type_name(std::string_view segment) { return !segment.empty() && segment[0] >= 'A' && segment[0] <= 'Z'; }

// A member's anchor on its item's page, as rustdoc spells it.
std::string member_anchor(std::string_view kind, std::string_view member) {
  // No member means a link to the page as a whole, so callers can append the result without a test
  // of their own.
  if (member.empty()) return {};
  // This goes before the test for capitals, so that an enum's member written all in capitals is
  // still taken for a variant. "Some" of "option::Option" gives "#variant.Some".
  if (kind == "enum" && is_type_name(member)) return "#variant." + std::string(member);
  // A single letter is not enough to tell a constant from a type: "T" starts as false here and
  // ends as an associated type, while "MAX" goes on to the loop.
  bool upper = member.size() > 1;
  // Only a lowercase letter rules a constant out, so digits and underscores may stand in its name.
  for (const char c : member) upper = upper && !(c >= 'a' && c <= 'z');
  if (upper) return "#associatedconstant." + std::string(member);
  // Reached only by names that are not all capitals or have a single letter, so the order of these
  // tests matters: "MAX" would pass this one too.
  if (is_type_name(member)) return "#associatedtype." + std::string(member);
  // What is left starts with something other than a capital, as "new" does, and is taken for a
  // method.
  return "#method." + std::string(member);
}

// "a::b" as "a/b".
std::string slashed(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Looks for both colons, so a single ":" is copied as it is.
    if (path.substr(i).starts_with("::")) {
      out += '/';
      // Skips the second colon; the loop's own step passes the first. "sync::atomic" comes out as
      // "sync/atomic".
      ++i;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace

// Tries the item table first, then a top module, then a search, so every path gets some link. With
// crate "std", "collections::HashMap::new" matches the item "collections::HashMap", leaves the
// member "new" and ends in "std/collections/struct.HashMap.html#method.new".
std::string std_link(std::string_view crate, std::string_view path) {
  const std::string base = std::string(std_docs_url) + std::string(crate) + "/";
  if (path.empty()) return base + "index.html";
  // The first entry that fits wins, so an entry whose path begins another's must come after it.
  // "vec::Vec" stands before the macro "vec", which would otherwise take it as its own member
  // "Vec".
  for (const StdItem& item : std_items) {
    if (!path.starts_with(item.path)) continue;
    const std::string_view rest = path.substr(item.path.size());
    // The match has to end at a whole segment. "fs::read" also begins "fs::read_to_string", but
    // the rest, "_to_string", does not start with "::", so the search goes on to the right entry.
    if (!rest.empty() && !rest.starts_with("::")) continue;
    const std::string_view member = rest.empty() ? rest : rest.substr(2);
    // An item's page has anchors for its direct members only. A path two or more levels below the
    // item is left to the fallbacks.
    if (member.find("::") != std::string_view::npos) continue;
    const std::size_t last = item.path.rfind("::");
    std::string url = base;
    // The folders are the item's modules. A macro such as "println" has none, and its page lies
    // directly in the crate's folder as "macro.println.html".
    if (last != std::string_view::npos) url += slashed(item.path.substr(0, last)) + "/";
    // The last segment starts two characters after the position found, past the "::"; without a
    // separator the whole path is the name.
    url += std::string(item.kind) + "." + std::string(item.path.substr(last == std::string_view::npos ? 0 : last + 2)) +
           ".html";
    return url + member_anchor(item.kind, member);
  }
  // Stays true while the path has no ASCII capital, since module names are lowercase.
  bool modules = true;
  for (const char c : path) modules = modules && !(c >= 'A' && c <= 'Z');
  // A top module ("collections"); a deeper lowercase path may as well be a
  // function, so it is searched for.
  if (modules && path.find("::") == std::string_view::npos) return base + std::string(path) + "/index.html";
  // Takes the paths with a capital that the table lacks and the deeper lowercase ones: "ptr::read"
  // becomes "index.html?search=ptr::read".
  return base + "index.html?search=" + std::string(path);
}

// Uses the same match as std_link, so true means that std_link gives an item's own page and not a
// fallback. Change the two together. An empty path is not known, though std_link has the crate's
// index for it.
bool std_knows(std::string_view path) {
  for (const StdItem& item : std_items) {
    if (!path.starts_with(item.path)) continue;
    const std::string_view rest = path.substr(item.path.size());
    // The search for a further "::" starts at 2 to pass the separator that opens the rest. "::new"
    // is one member and is accepted; "::Some::x" is refused.
    if (rest.empty() || (rest.starts_with("::") && rest.find("::", 2) == std::string_view::npos)) return true;
  }
  return false;
}

// The names are matched whole and by case: "Drop" is the trait "ops::Drop" and "drop" the function
// "mem::drop". The result names no crate, which the caller adds for std_link, and it points into
// constant text, so it may be kept.
std::string_view std_prelude_path(std::string_view name) {
  for (const auto& [prelude_name, path] : prelude)
    if (prelude_name == name) return path;
  return {};
}

// Compares the whole name, by case.
bool is_primitive(std::string_view name) {
  for (const std::string_view p : primitives)
    if (p == name) return true;
  return false;
}

// Does not check the name, so ask is_primitive first. The page is always the one under "std".
std::string primitive_link(std::string_view name, std::string_view member) {
  // The empty kind keeps the variant rule out. "u8" with "MAX" gives
  // "std/primitive.u8.html#associatedconstant.MAX", and an empty member gives the page alone.
  return std::string(std_docs_url) + "std/primitive." + std::string(name) + ".html" + member_anchor("", member);
}

}  // namespace page
