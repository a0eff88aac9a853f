// The output of a run, as a value that the run writes to.
//
// Text is buffered and every complete line is written out at once, so a
// reader sees each line as soon as it is finished. A descriptor that is not
// open drops the text. A failed write does not end anything: the sink keeps
// the error and writes nothing more, and the run, seeing it, ends with the
// abnormal status, so that only main ends the process.
#pragma once

#include <string>
#include <string_view>

namespace common {

inline constexpr int exit_abnormal = 101;

struct Output {
  int fd = -1;          // -1: nothing goes out, `buffer` keeps all text (tests, fuzzing)
  std::string buffer;   // text not yet written: the unfinished last line
  bool closed = false;  // the descriptor is not open: text is dropped
  int error = 0;        // errno of the write that failed; nothing is written after it
  bool pipe_widened = false;  // a large write has been seen, and a pipe given more room
  bool is_pipe = false;       // known once pipe_widened
};

// A sink writing to the descriptor.
Output output_to_fd(int fd);

// A sink that writes nothing out and keeps every byte in `buffer`.
Output output_in_memory();

// Appends text; every complete line is written out before this returns.
void write_out(Output& out, std::string_view text);

// The same for a text that the caller gives up, which is left empty. Into a
// pipe, the whole pages of a large text that ends a line are handed over
// rather than copied, and text's storage gets fresh pages in their place:
// what the reader gets stays as it was given, whatever is written there next.
void give_out(Output& out, std::string& text);

// Writes out whatever is buffered, complete line or not.
void flush_out(Output& out);

// The diagnostic of a failed write: "failed printing to stdout: " and the
// system's description of the error.
std::string write_error_message(int error);

}  // namespace common
