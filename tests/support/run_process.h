// Runs a program the way editors, scripts and the site's users do: arguments,
// bytes in on stdin, bytes and exit status out, stdout and stderr apart. The
// one place where the tests and benchmarks start a program.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Memory limits cannot be tested under AddressSanitizer, which reserves a huge
// shadow space up front.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_address_sanitizer = true;
#else
inline constexpr bool under_address_sanitizer = false;
#endif
#else
inline constexpr bool under_address_sanitizer = false;
#endif

struct ProcessOptions {
  std::vector<std::string> args{};  // after the program's own name
  std::string dir{};              // working folder; empty for this one

  // Input of any size, made while the program runs: called for the next
  // piece, an empty piece ends the input. When set, it is the input.
  std::function<std::string_view()> next_input{};
  bool keep_stdin_open = false;     // after the input has ended, the pipe stays open until the program exits
  bool close_stdin = false;         // start with descriptor 0 closed
  std::string stdin_path{};         // read stdin from this file instead (e.g. a folder)

  bool close_stdout = false;        // start with descriptor 1 closed
  std::string stdout_path{};        // send stdout to this file instead (e.g. /dev/full, /dev/null)
  bool stdout_without_reader = false;  // stdout is a pipe whose reading end is closed at once
  std::size_t read_stdout_limit = std::string::npos;  // close stdout's pipe after this many bytes
  // Keep only this many bytes of stdout at its start (out) and at its end
  // (out_tail); out_bytes counts them all. For outputs too large to keep.
  std::size_t kept_stdout = std::string::npos;

  long memory_limit = 0;     // RLIMIT_AS in bytes, 0 for none
  long file_size_limit = 0;  // RLIMIT_FSIZE in bytes, 0 for none

  // A signal to send once, as soon as send_signal_when() holds (asked over
  // and over while the program runs) or signal_delay has passed.
  int signal = 0;
  std::function<bool()> send_signal_when{};
  std::chrono::milliseconds signal_delay{0};
};

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;        // the signal that ended it
  bool signal_sent = false;
  std::size_t in_bytes = 0;   // input bytes the program accepted
  std::size_t out_bytes = 0;  // output bytes it wrote
  std::string out_tail;       // with kept_stdout: the last bytes of the output
  long peak_rss_kb = 0;       // the child's own, from the kernel
  double user_seconds = 0;
  double system_seconds = 0;
};

ProcessResult run_process(const std::string& program, std::string_view input = {},
                          const ProcessOptions& options = {});

// Input that is `unit` repeated until `total` bytes have been given (the last
// piece cut short), for next_input.
std::function<std::string_view()> repeated_input(std::string unit, std::size_t total);

// A sanitizer's report on standard error, of any of the sanitizers the
// project builds with.
bool has_sanitizer_report(std::string_view err);

// A child whose standard input stays open for as long as the test wants;
// its standard error is the test's own.
struct OpenChild {
  int pid = -1;
  int to_child = -1;
  int from_child = -1;
};

OpenChild start_child(const std::string& program);

// Writes all bytes to the child's standard input.
bool send(const OpenChild& child, std::string_view bytes);

// Reads until `size` bytes have come or stdout ends. The wait only keeps a
// broken program from hanging the test.
std::string receive(const OpenChild& child, std::size_t size);

// True when the child's stdout ends, nothing more coming, within the same wait.
bool stdout_ends(const OpenChild& child);

// Closes both pipes and waits: the exit status, or -1 after a signal.
int finish_child(OpenChild& child);

// The shared golden data folder, when it is present beside the checkout.
std::optional<std::string> shared_data_dir();

std::string read_file(const std::string& path);
std::vector<std::string> list_files(const std::string& dir, std::string_view suffix);

// `text` with control bytes and non-ASCII made visible, for failure messages.
std::string visible(std::string_view text);

}  // namespace test_support
