// Gathers consecutive lines of one kind into a block and prints the block as
// soon as a line of the other kind shows that it has ended.
#pragma once

#include <string>
#include <string_view>

#include "leafpress/block_printers.h"
#include "leafpress/classify.h"

namespace leafpress {

struct Accumulator {
  std::string block;  // the block being gathered: each line's text and "\n"
  bool block_has_text = false;  // block holds a non-whitespace character
  LineKind prev_kind = LineKind::Code;
  bool prev_module = false;
  PrintBuffers buffers;
};

// Adds one line (valid UTF-8, without its line end), first printing the block
// that it ends. False when that block could not be printed (its rendered HTML
// was not valid UTF-8); nothing of it was written.
[[nodiscard]] bool add_line(Accumulator& acc, std::string_view line);

// Prints the last block, which always makes a fragment, even an empty one.
// False as for add_line.
[[nodiscard]] bool end_of_input(Accumulator& acc);

}  // namespace leafpress
