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

// Adds one line (valid UTF-8, without its line end), first printing the block
// that it ends. False when that block could not be printed (its rendered HTML
// was not valid UTF-8); nothing of it was written.
[[nodiscard]] bool add_line(Accumulator& acc, std::string_view line, common::Output& output);

// Adds whole lines as read_lines hands them over (each with its line end as
// it came; only the last may lack one), exactly as add_line would one by one.
// False as for add_line; the lines after the failed block are not looked at.
[[nodiscard]] bool add_lines(Accumulator& acc, std::string_view lines, common::Output& output);

// Prints the last block, which always makes a fragment, even an empty one.
// False as for add_line.
[[nodiscard]] bool end_of_input(Accumulator& acc, common::Output& output);

// The block gathered so far: documentation as text, code as it will be
// printed (escaped, not yet trimmed).
std::string_view block_text(const Accumulator& acc);

}  // namespace leafpress
