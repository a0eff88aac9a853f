// Standard output and the ways a run ends.
//
// Output is buffered and every complete line is written out at once, so a
// reader sees each line as soon as it is finished. The buffer is also written
// out however the process ends. A standard output that is not open drops the
// text; any other write failure is an abnormal end.
#pragma once

#include <string>
#include <string_view>

namespace common {

inline constexpr int exit_abnormal = 101;

// First call of every program: names it in diagnostics and ignores SIGPIPE,
// so that a reader that goes away shows up as a failed write.
void start_process(std::string_view program_name);

// Appends text to standard output; every complete line is written out before
// this returns.
void write_out(std::string_view text);

// Writes out whatever is buffered, complete line or not.
void flush_out();

// Ends the process with the status after writing out the buffer.
[[noreturn]] void end_process(int status);

// Writes out the buffer, then "<program>: <message>" on standard error, and
// ends the process with status 101.
[[noreturn]] void abnormal_end(std::string_view message);

// The diagnostic of a failed read: the system's description of the error.
std::string read_error_message(int error);

// abnormal_end(read_error_message(error)).
[[noreturn]] void abnormal_read_end(int error);

// From now on write_out appends to *sink instead of standard output (tests and
// fuzzing run a whole program in-process this way); nullptr switches back.
void capture_output(std::string* sink);

}  // namespace common
