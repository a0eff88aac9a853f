// Splits one Rust source text into documentation and code blocks exactly as
// leafpress does: leafpress's classifier decides each line, and a block ends
// where the kind changes once it holds non-whitespace text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "leafpress/classify.h"

namespace page {

struct Block {
  leafpress::LineKind kind = leafpress::LineKind::Code;
  bool module = false;   // documentation printed with the "docs module" class
  // Docs: each line's text as gathered and "\n"; code: each line as written
  // (without "\r") and "\n". Untrimmed.
  std::string text;
  std::size_t first_line = 1;  // line number in the source where the block starts
};

struct SplitResult {
  std::vector<Block> blocks;
  std::size_t bad_line = 0;  // the first line that is not valid UTF-8, 0 when none
};

// The source is split into lines as leafpress reads them ("\n", and one "\r"
// before it). A text that is not valid UTF-8 gives no blocks and its line.
SplitResult split_blocks(std::string_view source);

}  // namespace page
