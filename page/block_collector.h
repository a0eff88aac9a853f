// The documentation and code blocks of one Rust source, exactly as leafpress
// gathers them: leafpress's own accumulator and line reader cut the blocks,
// and a collector keeps them for the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "leafpress/accumulate.h"

namespace page {

struct Block {
  leafpress::LineKind kind = leafpress::LineKind::Code;
  bool module = false;   // documentation printed with the "docs module" class
  // Docs: each line's text as gathered and "\n"; code: each line as written
  // (without "\r") and "\n". Untrimmed.
  std::string text;
  std::size_t first_line = 1;  // line number in the source where the block starts
};

struct CollectedBlocks {
  std::vector<Block> blocks;
  std::size_t bad_line = 0;  // the first line that is not valid UTF-8, 0 when none
};

// A text that is not valid UTF-8 gives no blocks and its first bad line.
CollectedBlocks collect_blocks(std::string_view source);

}  // namespace page
