// The ways a process ends. A run hands back how it ended; main alone ends the
// process, writing out what the run's output still holds however it ends.
#pragma once

#include <string>
#include <string_view>

#include "common/output.h"

namespace common {

struct RunResult {
  int status = 0;          // the exit status; common::exit_abnormal for an abnormal end
  std::string diagnostic;  // for an abnormal end: the text for standard error
};

// The end of a run whose output could not be written: 101 and the write's
// diagnostic. Runs check their sink and end with this as soon as it failed.
RunResult write_failure(const Output& out);

// The diagnostic of a failed read: the system's description of the error.
std::string read_error_message(int error);

// First call of every program: ignores SIGPIPE, so that a reader that goes
// away shows up as a failed write, and names `out` as the output that the
// memory-exhaustion handler writes out before it aborts.
void start_process(Output& out);

// Writes out the buffer and ends the process with the run's status; an
// abnormal end first puts "<program>: <diagnostic>" on standard error. A
// buffer that cannot be written out makes it an abnormal end of its own.
[[noreturn]] void end_process(std::string_view program, Output& out, const RunResult& result);

// For the memory-exhaustion handler: writes out the buffer of the output named
// by start_process, without allocating.
void write_out_for_abort();

}  // namespace common
