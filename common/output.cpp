#include "common/output.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/out_of_memory.h"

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
  if (::fstat(out.fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  // A pipe in packet mode would take each page handed over as a packet.
  out.is_pipe = (::fcntl(out.fd, F_GETFL) & O_DIRECT) == 0;
  ::fcntl(out.fd, F_SETPIPE_SZ, wide_pipe);
}

// Waits until a non-blocking descriptor takes more.
void wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  ::poll(&p, 1, -1);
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
      wait_writable(out.fd);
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

// From this size on the pages of a text are handed to a pipe: the fresh
// pages that take their place cost less than the copy into the pipe, and
// the reader is not kept waiting on it.
constexpr std::size_t handed_over = std::size_t{1} << 20;
constexpr std::uintptr_t page_size = 4096;

char* page_start(char* p) { return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) & ~(page_size - 1)); }

// Fresh pages for the whole pages [from, to), which the pipe may hold: the
// ones there stay the pipe's, as they were. Where they cannot be dropped
// (locked memory) a new mapping takes their place; a process that cannot map
// that either has run out of memory, and ends before anything writes there.
void replace_pages(char* from, char* to) {
  if (to <= from) return;
  const auto size = static_cast<std::size_t>(to - from);
  if (::madvise(from, size, MADV_DONTNEED) == 0) return;
  if (::mmap(from, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
    out_of_memory(size);
}

// Hands the whole pages [p, end) to the pipe, each replaced by a fresh page
// once it is wholly in: the pipe holds the old one until it is read. What
// the pipe refuses is written as a copy.
void hand_over(Output& out, char* p, char* const end) {
  char* released = p;
  while (p != end) {
    iovec piece{p, static_cast<std::size_t>(end - p)};
    const ssize_t n = ::vmsplice(out.fd, &piece, 1, 0);
    if (n > 0) {
      p += n;
      if (char* const whole = page_start(p); whole > released) {
        replace_pages(released, whole);
        released = whole;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_writable(out.fd);
      continue;
    }
    // Refused, or the reader is gone: a write says which, as it would have.
    write_all(out, p, static_cast<std::size_t>(end - p));
    break;
  }
  // A page handed over in part goes too, now that the rest is copied.
  replace_pages(released, end);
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

void give_out(Output& out, std::string& text) {
  if (out.fd < 0 || out.closed || out.error != 0 || !out.buffer.empty() || text.size() < handed_over ||
      text.back() != '\n') {
    write_out(out, text);
    text.clear();
    return;
  }
  if (!out.pipe_widened) widen_pipe(out);
  char* const begin = text.data();
  char* const end = begin + text.size();
  char* const first = page_start(begin + page_size - 1);
  char* const last = page_start(end);
  if (!out.is_pipe) {
    write_all(out, begin, text.size());
  } else {
    // The partial pages at the ends may be shared with other memory: copied.
    write_all(out, begin, static_cast<std::size_t>(first - begin));
    if (!out.closed && out.error == 0) hand_over(out, first, last);
    write_all(out, last, static_cast<std::size_t>(end - last));
  }
  text.clear();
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
