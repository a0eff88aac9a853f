// Runs a program the way editors and scripts do: bytes in on stdin, bytes and
// exit status out, stdout and stderr apart.
#pragma once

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
  bool close_stdin = false;         // start with descriptor 0 closed
  bool close_stdout = false;        // start with descriptor 1 closed
  std::string stdout_path;          // send stdout to this file instead (e.g. /dev/full)
  std::string stdin_path;           // read stdin from this file instead of `input`
  std::size_t read_stdout_limit = std::string::npos;  // close stdout's pipe after this many bytes
  bool stdout_without_reader = false;  // stdout is a pipe whose reading end is closed at once
  long memory_limit = 0;            // RLIMIT_AS in bytes, 0 for none
};

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
};

ProcessResult run_process(const std::string& program, std::string_view input,
                          const ProcessOptions& options = {});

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
