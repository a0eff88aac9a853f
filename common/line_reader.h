// Line input straight from a file descriptor, in large reads.
//
// A line is the bytes up to the next "\n", or what remains when input ends
// without one. The "\n" is removed and then, only if one was removed, a single
// "\r" before it. Every line is checked to be strict UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/growable_text.h"

namespace common {

enum class LineStatus {
  Read,         // what was asked for was read: one line (read_line) or some (read_lines)
  End,          // input ended before the first byte of a line
  InvalidUtf8,  // the line is not valid UTF-8
  ReadError,    // read() failed; the errno value is in LineReader::error
};

inline constexpr std::string_view invalid_utf8_message = "stream did not contain valid UTF-8";

struct LineReader {
  int fd = -1;
  GrowableText data;        // its own size is not kept up to date
  std::size_t size = 0;     // bytes held in data
  std::size_t start = 0;    // first byte not yet returned
  std::size_t scanned = 0;  // bytes from start known to hold no "\n"
  std::size_t checked_end = 0;  // data up to here is known to be valid UTF-8
  bool at_end = false;
  int error = 0;
  std::size_t lines_dropped = 0;  // "\n"s in the bytes already moved out of data
  std::size_t counted = 0;        // and in data's first bytes, up to here
  // Where the first bad byte stands, once InvalidUtf8 was returned: the line's
  // number and the byte's place within the line, both counted from 1.
  std::size_t bad_line = 0;
  std::size_t bad_byte = 0;
};

// The diagnostic after InvalidUtf8: invalid_utf8_message and where, as in
// "stream did not contain valid UTF-8 (line 501, byte 23)".
std::string invalid_utf8_diagnostic(const LineReader& reader);

// A reader of the given descriptor. A descriptor that is not open reads as empty input.
LineReader line_reader_for_fd(int fd);

// A reader over bytes already in memory (tests and fuzzing).
LineReader line_reader_for_bytes(std::string_view bytes);

// Reads the next line into `line`, which stays valid until the next call.
// Returns as soon as a whole line is available: it never waits for more
// input than that line needs. Interrupted reads are retried.
LineStatus read_line(LineReader& reader, std::string_view& line);

// Like read_line, but hands over every complete line held at once, for
// callers that split them faster themselves: `lines` is one or more whole
// lines with their line ends as they came, every one valid UTF-8. Only the
// last line of input may lack its "\n". A line that is not UTF-8 is reported
// once the lines before it have been handed over.
LineStatus read_lines(LineReader& reader, std::string_view& lines);

// Gives the memory of bytes already handed over, up to `upto` (within what the
// last call handed over), back to the system, so that a long line is not held
// twice while its reader copies it. Only whole pages of a large buffer go;
// the bytes before `upto` must not be read again.
void release_taken(LineReader& reader, const char* upto);

// Hands the reader's storage over to `to`, which must be empty, with `text`
// as its text where it stands, instead of copying it; the reader copies what
// it holds beyond into new storage. `text` must be the last line the last
// call handed over, or the end of it, with or without its line end; false,
// and nothing done, for any other text.
bool hand_over_line(LineReader& reader, std::string_view text, GrowableText& to);

}  // namespace common
