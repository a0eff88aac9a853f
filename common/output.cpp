#include "common/output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace common {
namespace {

std::string program = "program";
std::string pending;  // the unfinished last line
std::string* capture = nullptr;
bool stdout_closed = false;

void write_all_to(int fd, const char* data, std::size_t size, bool report_failure);

[[noreturn]] void write_failed(int error) {
  pending.clear();  // nothing more may be attempted on standard output
  std::string message = "failed printing to stdout: ";
  message += std::strerror(error);
  message += " (os error " + std::to_string(error) + ")";
  abnormal_end(message);
}

// Writes all bytes, continuing partial and interrupted writes.
void write_all_to(int fd, const char* data, std::size_t size, bool report_failure) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking descriptor: wait
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (!report_failure) return;
    if (errno == EBADF) {  // standard output not open: the text is dropped
      stdout_closed = true;
      return;
    }
    write_failed(errno);
  }
}

void write_stdout(const char* data, std::size_t size) {
  if (stdout_closed) return;
  write_all_to(STDOUT_FILENO, data, size, true);
}

void flush_at_exit() { flush_out(); }

}  // namespace

void start_process(std::string_view program_name) {
  program = program_name;
  std::signal(SIGPIPE, SIG_IGN);
  std::atexit(flush_at_exit);
}

void write_out(std::string_view text) {
  if (capture) {
    capture->append(text);
    return;
  }
  const std::size_t last_newline = text.rfind('\n');
  if (last_newline == std::string_view::npos) {
    pending.append(text);
    return;
  }
  if (!pending.empty()) {
    write_stdout(pending.data(), pending.size());
    pending.clear();
  }
  write_stdout(text.data(), last_newline + 1);
  pending.append(text.substr(last_newline + 1));
}

void flush_out() {
  if (pending.empty()) return;
  std::string text;
  text.swap(pending);
  write_stdout(text.data(), text.size());
}

void end_process(int status) {
  flush_out();
  std::_Exit(status);
}

void abnormal_end(std::string_view message) {
  flush_out();
  std::string line = program + ": " + std::string(message) + "\n";
  write_all_to(STDERR_FILENO, line.data(), line.size(), false);
  std::_Exit(exit_abnormal);
}

std::string read_error_message(int error) {
  return std::string("failed reading stdin: ") + std::strerror(error) + " (os error " +
         std::to_string(error) + ")";
}

void abnormal_read_end(int error) { abnormal_end(read_error_message(error)); }

void capture_output(std::string* sink) { capture = sink; }

}  // namespace common
