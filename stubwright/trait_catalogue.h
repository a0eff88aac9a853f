// The built-in knowledge of what an implementation of each supported trait
// must contain.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace stubwright {

enum class TraitItemKind { AssociatedType, Method };

// Texts may hold the placeholder words PARAM, SELF and RHS, which the skeleton
// replaces. An AssociatedType uses only its name.
struct TraitItem {
  TraitItemKind kind;
  std::string_view name;
  std::string_view params;                   // without parentheses; may be empty
  std::optional<std::string_view> returns;   // without the arrow
  std::optional<std::string_view> generics;  // without angle brackets
};

// The trait's items in order, or nullopt when the name is not a catalogue key.
// The name is compared whole, byte for byte: "ops::Add" and "add" are not found.
std::optional<std::span<const TraitItem>> lookup(std::string_view trait_name);

}  // namespace stubwright
