/*
 * Links a name used in a crate's code to the one item that defines it. add_defined_names numbers
 * each file's items in one running sequence and stores hashed keys for them;
 * size_defined_names_exactly then sorts the entries, which the binary search in lookup depends on.
 * find_definition turns a name's kind and path into a namespace letter and a key, and lookup
 * rechecks each hash match against the item's own name. page_name_linker wraps this as the
 * callback that writes the href for one page.
 */
#include "page/definitions.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace page {
namespace {

// The namespaces of a kind of item, as letters: Type, Value, Macro, Method
// (also under "Type::name"), Module, and Any (what a `use` may name).
std::string_view namespaces_of(const RustItem& item, const FileItems& items) {
  const bool member = item.parent != no_parent && items.items[item.parent].kind != ItemKind::Module;
  switch (item.kind) {
    // A struct counts as a value too, since a tuple or unit struct's name is also used as an
    // expression.
    case ItemKind::Struct: return "TVA";
    case ItemKind::Enum:
    case ItemKind::Union:
    case ItemKind::Trait:
    case ItemKind::TypeAlias: return "TA";
    case ItemKind::Function:
    case ItemKind::Const:
    // Inside a parent that is not a module these get no key, so a bare name never leads to them.
    case ItemKind::Static: return member ? "" : "VA";
    case ItemKind::Macro: return "MA";
    case ItemKind::Module: return "DA";
    case ItemKind::Method:
    case ItemKind::TyMethod:
    case ItemKind::AssocConst: return "F";
    default: return "";
  }
}

char letter_of(NameKind kind) {
  switch (kind) {
    case NameKind::Type: return 'T';
    case NameKind::Value: return 'V';
    case NameKind::Macro: return 'M';
    case NameKind::Method: return 'F';
    case NameKind::Module: return 'D';
    case NameKind::Any: return 'A';
    case NameKind::None: break;
  }
  return 0;
}

// Shares the 32 bits of Entry::item with the item's number, so numbers must stay below 2^31 and
// the bit must be masked off before use as a number.
constexpr std::uint32_t member_key = 1u << 31;

// The namespace letter is not hashed: a struct and a macro of the same name share a hash, and
// entry_is tells them apart.
std::uint32_t hash_of(std::string_view key) {
  const std::size_t h = std::hash<std::string_view>{}(key);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The member's parent's name a "Type::name" key is made with, or empty.
std::string_view member_parent(const RustItem& item, const FileItems& items) {
  if (item.parent == no_parent) return {};
  const RustItem& parent = items.items[item.parent];
  if (const std::string_view type = items.self_type(item.parent); !type.empty()) return type;
  if (parent.kind == ItemKind::Trait) return items.name(parent);
  return {};
}

// The file of an entry's item.
const CrateNames::File& file_of(const CrateNames& names, const CrateNames::Entry& e) {
  const std::uint32_t item = e.item & ~member_key;
  // The last file whose first number is not above the item's. With files starting at 0, 10 and 25,
  // item 12 stops at 25 and steps back to 10, so it is that file's item 2. A file without items
  // shares its start with the next one, and the step back lands on the later, which holds the
  // item.
  return *std::prev(std::upper_bound(names.files.begin(), names.files.end(), item,
                                     [](std::uint32_t i, const CrateNames::File& f) { return i < f.first; }));
}

// Whether the entry's key is `letter` and `key`.
bool entry_is(const CrateNames& names, const CrateNames::Entry& e, char letter, std::string_view key) {
  const CrateNames::File& file = file_of(names, e);
  const FileItems& items = *file.items;
  const RustItem& item = items.items[(e.item & ~member_key) - file.first];
  const std::string_view name = items.name(item);
  if ((e.item & member_key) != 0) {
    const std::string_view type = member_parent(item, items);
    // The length is compared first, so the substr below cannot start past the key's end.
    return letter == 'F' && key.size() == type.size() + 2 + name.size() && key.starts_with(type) &&
           key.substr(type.size(), 2) == "::" && key.ends_with(name);
  }
  return key == name && namespaces_of(item, items).find(letter) != std::string_view::npos;
}

// The one item whose key is `letter` and `key`: none where two have it.
std::optional<DefinedPlace> lookup(const CrateNames& names, char letter, std::string_view key) {
  const std::uint32_t hash = hash_of(key);
  auto at = std::lower_bound(names.entries.begin(), names.entries.end(), hash,
                             [](const CrateNames::Entry& e, std::uint32_t h) { return e.hash < h; });
  const CrateNames::Entry* found = nullptr;
  for (; at != names.entries.end() && at->hash == hash; ++at) {
    if (!entry_is(names, *at, letter, key)) continue;
    // A second match makes the name ambiguous, and no link is better than a wrong one.
    if (found != nullptr) return std::nullopt;
    found = &*at;
  }
  if (found == nullptr) return std::nullopt;
  const CrateNames::File& file = file_of(names, *found);
  return DefinedPlace{file.number, file.items, (found->item & ~member_key) - file.first};
}

// "io::Error" gives "io" and "Foo<T>::new" gives "Foo"; with neither ':' nor '<' the whole path
// comes back.
std::string_view first_segment(std::string_view path) {
  const std::size_t end = path.find_first_of(":<");
  return path.substr(0, end);
}

}  // namespace

void add_defined_names(CrateNames& names, std::size_t file, const FileItems& items) {
  // Numbers go on where the last file's ended: files of 10 and 15 items start at 0 and 10, and the
  // next at 25. An earlier file's items must therefore not grow or shrink afterwards.
  const std::uint32_t first = names.files.empty() ? 0 : names.files.back().first + static_cast<std::uint32_t>(names.files.back().items->items.size());
  names.files.push_back({file, &items, first});
  std::string member;
  for (std::uint32_t k = 0; k < items.items.size(); ++k) {
    const RustItem& item = items.items[k];
    const std::string_view spaces = namespaces_of(item, items);
    // A skipped item still uses up its number, so number minus first stays its index in the file.
    if (spaces.empty()) continue;
    names.entries.push_back({hash_of(items.name(item)), first + k});
    const std::string_view type = spaces == "F" ? member_parent(item, items) : std::string_view();
    if (!type.empty()) {
      member.assign(type);
      member += "::";
      member += items.name(item);
      names.entries.push_back({hash_of(member), (first + k) | member_key});
    }
  }
}

void size_defined_names_exactly(CrateNames& names) {
  std::sort(names.entries.begin(), names.entries.end(), [](const CrateNames::Entry& a, const CrateNames::Entry& b) {
    return a.hash < b.hash;
  });
  names.entries.shrink_to_fit();
  names.files.shrink_to_fit();
}

std::optional<DefinedPlace> find_definition(const CrateNames& names, NameKind kind, std::string_view name,
                                            std::string_view path) {
  const char letter = letter_of(kind);
  if (letter == 0 || name.empty()) return std::nullopt;
  const std::string_view first = first_segment(path);
  if (!path.empty() && first != "crate" && first != "self" && first != "super") {
    // Tells a type from a module by Rust's naming convention alone.
    const bool upper = !first.empty() && first[0] >= 'A' && first[0] <= 'Z';
    if (upper && (kind == NameKind::Value || kind == NameKind::Method)) {
      // `Type::name`: an associated function or constant of that type.
      // Its generics go first: `Foo::<u8>::new`, `Foo<T>::new`.
      std::string_view bare = path.substr(0, path.find('<'));
      while (!bare.empty() && (bare.back() == ':' || bare.back() == ' ')) bare.remove_suffix(1);
      const std::size_t last = bare.rfind("::");
      // Only the last segment counts, as member keys hold a single type name: "shapes" style
      // prefixes such as "Outer::Inner" become "Inner".
      const std::string_view type = last == std::string_view::npos ? bare : bare.substr(last + 2);
      // The type behind Self is not known here, so the bare method name must be unique in the
      // whole crate.
      if (type == "Self") return lookup(names, 'F', name);
      return lookup(names, 'F', std::string(type) + "::" + std::string(name));
    }
    // A path through a module of the crate; any other leads outside it.
    if (upper || !lookup(names, 'D', first)) return std::nullopt;
  }
  // The path has only decided whether to look; the name itself must still be unique across the
  // crate, whichever module the path names.
  return lookup(names, letter, name);
}

NameLinker page_name_linker(const CrateNames& names, std::size_t file,
                            std::function<std::string(std::size_t file)> page_href) {
  // Holds `names` by reference, so it must outlive the linker.
  return [&names, file, page_href = std::move(page_href)](NameKind kind, std::string_view name,
                                                           std::string_view path, std::string& href) {
    const std::optional<DefinedPlace> place = find_definition(names, kind, name, path);
    if (!place) return false;
    // Another file's href is replaced, but on the same page the anchor is appended to what the
    // caller passed, so href should come in empty. When nothing is found it is left untouched.
    if (place->file != file) href = page_href(place->file);
    href += '#';
    href += place->anchor();
    return true;
  };
}

}  // namespace page
