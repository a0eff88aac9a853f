// The names a crate defines, for linking names in its code to their
// definitions: a name is linked where the crate defines it once in the
// namespace its use asks for (a type, a value, a macro, a method, a module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "page/highlight.h"
#include "page/rust_items.h"

namespace page {

struct DefinedPlace {
  std::size_t file = 0;  // the caller's number for the file
  ItemText anchor;
};

// Kept for the whole run, a few keys an item: so the keys (namespace letter
// and name) are one text, found through a table of numbers, and the keys of
// one item share its place.
struct CrateNames {
  struct Key {
    std::uint32_t at = 0;  // in keys
    std::uint32_t size = 0;
    std::size_t place = 0;  // index in places, or defined_twice
  };
  std::string keys;
  std::vector<Key> entries;
  std::vector<std::uint32_t> slots;  // indices in entries by hash, open addressing; no_entry where none
  std::vector<DefinedPlace> places;
};

inline constexpr std::size_t defined_twice = static_cast<std::size_t>(-1);

void add_defined_names(CrateNames& names, std::size_t file, const FileItems& items);
// Once all are added: the table takes no more than it holds.
void size_defined_names_exactly(CrateNames& names);

// The one definition a name in the code refers to, or null: none, several,
// or a path that leads out of the crate (`io::Error`).
const DefinedPlace* find_definition(const CrateNames& names, NameKind kind, std::string_view name,
                                    std::string_view path);

// The linker for the code of one page (file `file`): a name defined on the
// page links to "#anchor", one of another file to page_href(that file)
// followed by "#anchor".
NameLinker page_name_linker(const CrateNames& names, std::size_t file,
                            std::function<std::string(std::size_t file)> page_href);

}  // namespace page
