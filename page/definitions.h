// The names a crate defines, for linking names in its code to their
// definitions: a name is linked where the crate defines it once in the
// namespace its use asks for (a type, a value, a macro, a method, a module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/highlight.h"
#include "page/rust_items.h"

namespace page {

struct DefinedPlace {
  std::size_t file = 0;  // the caller's number for the file
  const FileItems* items = nullptr;
  std::size_t item = 0;  // in items
  std::string anchor() const { return items->anchor(item); }
};

// Kept for the whole run, a key or two an item: so no text of its own. A key
// is a namespace letter and a name ("Foo", or "Foo::new" for a member), each
// entry an item's number among all the files' items (kept elsewhere, by
// pointer), found by the name's hash in a sorted array and compared with
// the item's own name.
struct CrateNames {
  struct File {
    std::size_t number = 0;  // the caller's
    const FileItems* items = nullptr;
    std::uint32_t first = 0;  // the number of its first item
  };
  struct Entry {
    std::uint32_t hash = 0;
    std::uint32_t item = 0;  // its top bit: the key is the member's "Type::name"
  };
  std::vector<File> files;
  std::vector<Entry> entries;  // by hash once sorted
};

// `items` are kept by pointer: they outlive the names.
void add_defined_names(CrateNames& names, std::size_t file, const FileItems& items);
// Once all are added, before any is looked up: sorted, and no larger than it holds.
void size_defined_names_exactly(CrateNames& names);

// The one definition a name in the code refers to, or none: none, several,
// or a path that leads out of the crate (`io::Error`).
std::optional<DefinedPlace> find_definition(const CrateNames& names, NameKind kind, std::string_view name,
                                            std::string_view path);

// The linker for the code of one page (file `file`): a name defined on the
// page links to "#anchor", one of another file to page_href(that file)
// followed by "#anchor".
NameLinker page_name_linker(const CrateNames& names, std::size_t file,
                            std::function<std::string(std::size_t file)> page_href);

}  // namespace page
