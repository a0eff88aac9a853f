// Links into the standard library's online documentation: paths through
// `std`, `core` and `alloc`, the prelude's names and the primitive types.
#pragma once

#include <string>
#include <string_view>

namespace page {

inline constexpr std::string_view std_docs_url = "https://doc.rust-lang.org/";

// The page of a path below a standard crate ("std", "collections::HashMap::new"):
// the item's own page where the table knows its kind, the module's index for
// a path of modules, else a search of the documentation for it.
std::string std_link(std::string_view crate, std::string_view path);

// Whether the table knows a path below a standard crate: an item of it, or
// a member of one.
bool std_knows(std::string_view path);

// The prelude's path of a name every module sees ("Option" is
// "option::Option"), or empty.
std::string_view std_prelude_path(std::string_view name);

// A primitive type's name ("u8", "str", "slice"...).
bool is_primitive(std::string_view name);

// The page of a primitive and a member of it ("u8", "MAX").
std::string primitive_link(std::string_view name, std::string_view member);

}  // namespace page
