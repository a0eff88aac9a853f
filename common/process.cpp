#include "common/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace common {
namespace {

// The only sink known outside the run that writes to it: the memory-exhaustion
// handler is reached from operator new, where nothing can be handed in, and
// must still write out what is buffered before it aborts.
Output* output_at_abort = nullptr;

// Writes all bytes as far as the descriptor takes them; a failure here has
// nowhere left to be reported.
void write_as_far_as_possible(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, -1);
  }
}

}  // namespace

RunResult write_failure(const Output& out) { return {exit_abnormal, write_error_message(out.error)}; }

std::string read_error_message(int error) {
  return std::string("failed reading stdin: ") + std::strerror(error) + " (os error " +
         std::to_string(error) + ")";
}

void start_process(Output& out) {
  std::signal(SIGPIPE, SIG_IGN);
  output_at_abort = &out;
}

void end_process(std::string_view program, Output& out, const RunResult& result) {
  const bool failed_before = out.error != 0;
  flush_out(out);
  output_at_abort = nullptr;
  // A run hands back the write failure it saw; one found only now, at the
  // last unfinished line, replaces whatever the run said.
  const RunResult end = out.error != 0 && !(failed_before && result.status == exit_abnormal)
                            ? write_failure(out)
                            : result;
  if (end.status == exit_abnormal) {
    std::string line;
    line.append(program).append(": ").append(end.diagnostic).append("\n");
    write_as_far_as_possible(STDERR_FILENO, line.data(), line.size());
  }
  std::_Exit(end.status);
}

void write_out_for_abort() {
  const Output* const out = output_at_abort;
  if (out == nullptr || out->fd < 0 || out->closed || out->error != 0) return;
  write_as_far_as_possible(out->fd, out->buffer.data(), out->buffer.size());
}

}  // namespace common
