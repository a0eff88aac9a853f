// Decides for one input line whether it is documentation or code, and what it
// adds to its block.
#pragma once

#include <string_view>

namespace leafpress {

enum class LineKind { Code, Doc };

struct ClassifiedLine {
  LineKind kind = LineKind::Code;
  std::string_view text;  // what the line adds to its block, a piece of the line
  bool module = false;    // the line starts with "//!" in its very first column
};

// `line` is valid UTF-8 without its line end; the result points into it.
ClassifiedLine classify(std::string_view line);

// The first byte from p on that could make a line other than plain code
// ending in "\n" alone: "/" (a marker), a control character other than "\n"
// ("\r", tabs), or anything from 0x7F up (other whitespace); end when there
// is none. Every line of a stretch without such a byte is code.
const char* next_unplain(const char* p, const char* end);

}  // namespace leafpress
