// The items a code block defines, found line by line: a line that, after its
// indentation, visibility and qualifiers, starts with one of the item
// keywords. Good enough for a list to jump from; not a Rust parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace page {

struct Item {
  std::string kind;  // "fn", "struct", "enum", "trait", "impl", "mod", "const", "type", "macro"
  std::string name;  // the name, or for impl the header after "impl"
};

void find_items(std::string_view code, std::vector<Item>& items);

// The base of the item's anchor, as rustdoc would spell it: "fn.name".
std::string item_anchor(const Item& item);

}  // namespace page
