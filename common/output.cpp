#include "common/output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {
namespace {

// A pipe holds 64 KiB, so a large fragment would go through it in many
// small steps, each waiting for the reader to take the last. Before the
// first large write the pipe is given room for more; where the system
// refuses, the steps stay as they were.
constexpr std::size_t large_write = 256 * 1024;
constexpr int wide_pipe = 1 << 20;

void widen_pipe(Output& out) {
  out.pipe_widened = true;
  struct stat status {};
  if (::fstat(out.fd, &status) == 0 && S_ISFIFO(status.st_mode)) ::fcntl(out.fd, F_SETPIPE_SZ, wide_pipe);
}

// Writes all bytes, continuing partial and interrupted writes, and keeps the
// first failure in the sink.
void write_all(Output& out, const char* data, std::size_t size) {
  if (out.closed || out.error != 0) return;
  if (size >= large_write && !out.pipe_widened) widen_pipe(out);
  while (size > 0) {
    const ssize_t n = ::write(out.fd, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking descriptor: wait
      pollfd p{out.fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (errno == EBADF) {  // not open: the text is dropped
      out.closed = true;
      return;
    }
    out.error = errno;
    return;
  }
}

}  // namespace

Output output_to_fd(int fd) {
  Output out;
  out.fd = fd;
  return out;
}

Output output_in_memory() { return Output{}; }

void write_out(Output& out, std::string_view text) {
  if (out.closed || out.error != 0) return;
  const std::size_t last_newline = out.fd < 0 ? std::string_view::npos : text.rfind('\n');
  if (last_newline == std::string_view::npos) {
    out.buffer.append(text);
    return;
  }
  if (!out.buffer.empty()) {
    write_all(out, out.buffer.data(), out.buffer.size());
    out.buffer.clear();
  }
  write_all(out, text.data(), last_newline + 1);
  out.buffer.append(text.substr(last_newline + 1));
}

void flush_out(Output& out) {
  if (out.fd < 0 || out.buffer.empty()) return;
  write_all(out, out.buffer.data(), out.buffer.size());
  out.buffer.clear();
}

std::string write_error_message(int error) {
  return std::string("failed printing to stdout: ") + std::strerror(error) + " (os error " +
         std::to_string(error) + ")";
}

}  // namespace common
