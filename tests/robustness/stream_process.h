// Runs a program on input made while it runs, of any size, and measures what
// the run took: the output is counted, not kept (only its first and last
// bytes), and the peak resident memory comes from the kernel.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace robustness {

struct StreamOptions {
  // Called for the next piece of input; an empty piece ends the input.
  std::function<std::string_view()> next_input;
  // After the input has ended, the pipe stays open until the program exits.
  bool keep_stdin_open = false;
  // Standard output is a pipe whose reading end is already closed.
  bool stdout_without_reader = false;
  long memory_limit = 0;  // RLIMIT_AS in bytes, 0 for none
};

struct StreamResult {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::size_t in_bytes = 0;   // input bytes the program accepted
  std::size_t out_bytes = 0;  // output bytes it wrote
  std::string out_head;       // the first bytes of the output
  std::string out_tail;       // the last bytes of the output
  std::string err;
  long peak_rss_kb = 0;
};

StreamResult stream_process(const std::string& program, const StreamOptions& options);

// Input that is `unit` repeated until `total` bytes have been given (the last
// piece cut short).
std::function<std::string_view()> repeated_input(std::string unit, std::size_t total);

// A sanitizer's report on standard error, of any of the sanitizers the
// project builds with.
bool has_sanitizer_report(std::string_view err);

}  // namespace robustness
