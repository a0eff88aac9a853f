/*
 * Builds an index from the names a crate defines to their places, and answers which single place a
 * name in the code means. Each item adds keys made of a namespace letter and its name, all sharing
 * one place; a key met again is marked and no longer answers. find_definition chooses the key from
 * the kind of name and its path, and page_name_linker turns the answer into an href. All names
 * should be added before lookups start, since a later duplicate can withdraw an answer.
 */
#include "page/definitions.h"

#include <functional>
#include <string>

namespace page {
namespace {

// The namespaces of a kind of item, as letters: Type, Value, Macro, Method
// (also under "Type::name"), Module, and Any (what a `use` may name).
std::string_view namespaces_of(const RustItem& item, const FileItems& items) {
  const bool member = item.parent != no_parent && items.items[item.parent].kind != ItemKind::Module;
  switch (item.kind) {
    // A struct is also a value, because tuple and unit structs are used by name in expressions.
    case ItemKind::Struct: return "TVA";
    case ItemKind::Enum:
    case ItemKind::Union:
    case ItemKind::Trait:
    case ItemKind::TypeAlias: return "TA";
    case ItemKind::Function:
    case ItemKind::Const:
    // Inside anything but a module the item gets no key, so it is never linked.
    case ItemKind::Static: return member ? "" : "VA";
    case ItemKind::Macro: return "MA";
    case ItemKind::Module: return "DA";
    case ItemKind::Method:
    case ItemKind::TyMethod:
    // Without the A, a lookup of kind Any does not find these.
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

// Marks an empty slot, so entry numbers must stay below it.
constexpr std::uint32_t no_entry = static_cast<std::uint32_t>(-1);

std::string_view key_of(const CrateNames& names, const CrateNames::Key& key) {
  return std::string_view(names.keys).substr(key.at, key.size);
}

// The slot of `key`: where it is, or the empty one where it would go.
std::size_t slot_of(const CrateNames& names, std::string_view key) {
  // The mask needs a power of two, which grow keeps (64, then doubled), and a table that is not
  // empty. The probe ends because add leaves at least half the slots free.
  const std::size_t mask = names.slots.size() - 1;
  std::size_t at = std::hash<std::string_view>{}(key) & mask;
  while (names.slots[at] != no_entry && key_of(names, names.entries[names.slots[at]]) != key) at = (at + 1) & mask;
  return at;
}

void grow(CrateNames& names) {
  names.slots.assign(names.slots.empty() ? 64 : names.slots.size() * 2, no_entry);
  for (std::size_t e = 0; e < names.entries.size(); ++e) {
    names.slots[slot_of(names, key_of(names, names.entries[e]))] = static_cast<std::uint32_t>(e);
  }
}

void add(CrateNames& names, std::string_view key, std::size_t place) {
  // Must run before slot_of, as growing moves the slots. With 64 slots, 32 entries fit; the next
  // gives 66 > 64 and doubles the table.
  if ((names.entries.size() + 1) * 2 > names.slots.size()) grow(names);
  const std::size_t at = slot_of(names, key);
  if (names.slots[at] != no_entry) {
    // The key stays, so a third definition finds the mark too. `new` in impls of Foo and Bar marks
    // "Fnew", while "FFoo::new" and "FBar::new" still answer.
    names.entries[names.slots[at]].place = defined_twice;
    return;
  }
  names.slots[at] = static_cast<std::uint32_t>(names.entries.size());
  // The old length of keys is where this key will start, so the text is appended afterwards.
  names.entries.push_back({static_cast<std::uint32_t>(names.keys.size()), static_cast<std::uint32_t>(key.size()), place});
  names.keys += key;
}

const DefinedPlace* lookup(const CrateNames& names, std::string_view key) {
  if (names.slots.empty()) return nullptr;
  const std::uint32_t entry = names.slots[slot_of(names, key)];
  if (entry == no_entry || names.entries[entry].place == defined_twice) return nullptr;
  // Points into places, so adding names or shrinking the vectors can leave it dangling.
  return &names.places[names.entries[entry].place];
}

std::string_view first_segment(std::string_view path) {
  const std::size_t end = path.find_first_of(":<");
  return path.substr(0, end);
}

}  // namespace

void add_defined_names(CrateNames& names, std::size_t file, const FileItems& items) {
  for (const RustItem& item : items.items) {
    const std::string_view spaces = namespaces_of(item, items);
    if (spaces.empty()) continue;
    const std::size_t place = names.places.size();
    names.places.push_back({file, item.anchor});
    for (const char space : spaces) {
      // A struct Foo adds "TFoo", "VFoo" and "AFoo".
      add(names, std::string(1, space) + item.name, place);
      if (space == 'F' && item.parent != no_parent && !items.items[item.parent].self_type.empty()) {
        add(names, "F" + items.items[item.parent].self_type + "::" + item.name, place);
      } else if (space == 'F' && item.parent != no_parent && items.items[item.parent].kind == ItemKind::Trait) {
        add(names, "F" + items.items[item.parent].name + "::" + item.name, place);
      }
    }
  }
}

void size_defined_names_exactly(CrateNames& names) {
  names.keys.shrink_to_fit();
  names.entries.shrink_to_fit();
  names.places.shrink_to_fit();
}

const DefinedPlace* find_definition(const CrateNames& names, NameKind kind, std::string_view name,
                                    std::string_view path) {
  const char letter = letter_of(kind);
  if (letter == 0 || name.empty()) return nullptr;
  const std::string_view first = first_segment(path);
  // Paths from crate, self or super skip these checks and are looked up by the last name alone.
  if (!path.empty() && first != "crate" && first != "self" && first != "super") {
    const bool upper = !first.empty() && first[0] >= 'A' && first[0] <= 'Z';
    if (upper && (kind == NameKind::Value || kind == NameKind::Method)) {
      // `Type::name`: an associated function or constant of that type.
      // Its generics go first: `Foo::<u8>::new`, `Foo<T>::new`.
      std::string_view bare = path.substr(0, path.find('<'));
      while (!bare.empty() && (bare.back() == ':' || bare.back() == ' ')) bare.remove_suffix(1);
      // "Foo::<u8>" has become "Foo::" and then "Foo", so `new` asks for "FFoo::new".
      const std::size_t last = bare.rfind("::");
      const std::string_view type = last == std::string_view::npos ? bare : bare.substr(last + 2);
      // The type behind Self is not known here, so the method must be unique in the whole crate.
      if (type == "Self") return lookup(names, "F" + std::string(name));
      return lookup(names, "F" + std::string(type) + "::" + std::string(name));
    }
    // A path through a module of the crate; any other leads outside it.
    if (upper || lookup(names, "D" + std::string(first)) == nullptr) return nullptr;
  }
  // Modules are not part of the key: `a::run` and `b::run` both ask for "Vrun", and two such
  // functions leave both unlinked.
  return lookup(names, std::string(1, letter) + std::string(name));
}

NameLinker page_name_linker(const CrateNames& names, std::size_t file,
                            std::function<std::string(std::size_t file)> page_href) {
  // names is held by reference and must outlive the linker.
  return [&names, file, page_href = std::move(page_href)](NameKind kind, std::string_view name,
                                                           std::string_view path, std::string& href) {
    const DefinedPlace* place = find_definition(names, kind, name, path);
    if (place == nullptr) return false;
    // On the same page href is only appended to, so it should come in empty.
    if (place->file != file) href = page_href(place->file);
    href += '#';
    href += place->anchor;
    return true;
  };
}

}  // namespace page
