// A string of the item tables, which are kept for the whole run, a few per
// item: a place in the one text its file's table keeps all its strings in
// (FileItems::text), 32-bit offset and size, instead of an allocation each.
#pragma once

#include <cstdint>

namespace page {

struct ItemText {
  std::uint32_t at = 0;
  std::uint32_t size = 0;
  bool empty() const { return size == 0; }
};

}  // namespace page
