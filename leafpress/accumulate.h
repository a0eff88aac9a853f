// Gathers consecutive lines of one kind into a block and prints the block as
// soon as a line of the other kind shows that it has ended.
#pragma once

#include <string>
#include <string_view>

#include "common/growable_text.h"
#include "common/output.h"
#include "leafpress/block_printers.h"
#include "leafpress/classify.h"

namespace leafpress {

struct Accumulator {
  // Code goes straight into buffers.code, escaped; so do the lines of a block
  // that is still whitespace only, which escaping leaves as they are.
  // Documentation is kept as text (doc_text) for the renderer.
  PrintBuffers buffers;
  common::GrowableText doc_text;
  bool block_has_text = false;  // block holds a non-whitespace character
  // The previous line's kind, which is also the kind of the block being
  // gathered: a block of whitespace only goes on under the kind of its last line.
  LineKind prev_kind = LineKind::Code;
  bool prev_module = false;
};

// Adds whole lines as read_lines hands them over (each valid UTF-8, with its
// line end as it came; only the last may lack one), first printing each block
// that a line ends. False when a block could not be printed (its rendered
// HTML was not valid UTF-8): nothing of it was written, and the lines after
// it are not looked at.
[[nodiscard]] bool add_lines(Accumulator& acc, std::string_view lines, common::Output& output);

// Prints the last block, which always makes a fragment, even an empty one.
// False as for add_lines.
[[nodiscard]] bool end_of_input(Accumulator& acc, common::Output& output);

}  // namespace leafpress
