/*
 * Starts a program with pipes on its three standard streams and serves them from one poll loop,
 * which feeds input and drains output and errors in turn, so neither side is left waiting on a
 * full pipe. The loop ends when both output pipes are closed; then wait4 collects the exit status
 * and the peak memory. A descriptor variable set to -1 marks a finished stream, which the loop
 * leaves out. repeated_input builds a source for the loop to draw on, and has_sanitizer_report
 * searches collected error text.
 */
#include "tests/robustness/stream_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace robustness {
namespace {

constexpr std::size_t kept_bytes = 64 * 1024;

// Trimming waits until the tail has grown past twice the limit, so that small appends do not each
// shift the buffer: 131072 bytes stay as they are, 131073 are cut to the last 65536. The caller
// makes the final cut.
void keep_tail(std::string& tail, const char* data, std::size_t size) {
  tail.append(data, size);
  if (tail.size() > 2 * kept_bytes) tail.erase(0, tail.size() - kept_bytes);
}

}  // namespace

StreamResult stream_process(const std::string& program, const StreamOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // Big pipes mean few, large transfers: the harness stays cheap next to the program.
  for (int fd : {in_pipe[1], out_pipe[0]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  if (options.stdout_without_reader) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // An ignored signal stays ignored across fork and exec, and an earlier call has left SIGPIPE
    // ignored in this process; the program must start with the default.
    std::signal(SIGPIPE, SIG_DFL);
    if (options.memory_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.memory_limit), static_cast<rlim_t>(options.memory_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // With its own copy of the input pipe's writing end left open, the program would never see its
    // input end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) close(fd);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // While this process held a writing end of the output pipes, read would never return 0 and the
  // loop below would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::signal(SIGPIPE, SIG_IGN);
  int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
  // POLLOUT promises some room, not room for the whole piece. A blocking write could stall here
  // while the program stalls on output that nobody reads.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);

  StreamResult result;
  std::string_view piece = options.next_input ? options.next_input() : std::string_view();
  bool input_ended = piece.empty();
  if (input_ended && !options.keep_stdin_open) {
    close(in_fd);
    in_fd = -1;
  }
  auto buffer = std::make_unique<char[]>(1 << 20);
  // The run is over once the program has closed its output and error streams;
  // an input pipe kept open is closed then.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (in_fd >= 0 && !input_ended) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == in_fd) {
        const ssize_t k = write(in_fd, piece.data(), piece.size());
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (k < 0) {  // the program closed its input: it takes no more
          close(in_fd);
          in_fd = -1;
          continue;
        }
        result.in_bytes += static_cast<std::size_t>(k);
        piece.remove_prefix(static_cast<std::size_t>(k));
        if (piece.empty()) piece = options.next_input();
        if (piece.empty()) {
          input_ended = true;
          if (!options.keep_stdin_open) {
            close(in_fd);
            in_fd = -1;
          }
        }
        continue;
      }
      const ssize_t k = read(fd, buffer.get(), 1 << 20);
      if (k > 0) {
        const auto size = static_cast<std::size_t>(k);
        if (fd == out_fd) {
          if (result.out_head.size() < kept_bytes)
            result.out_head.append(buffer.get(), std::min(size, kept_bytes - result.out_head.size()));
          keep_tail(result.out_tail, buffer.get(), size);
          result.out_bytes += size;
        } else {
          result.err.append(buffer.get(), size);
        }
      } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (result.out_tail.size() > kept_bytes) result.out_tail.erase(0, result.out_tail.size() - kept_bytes);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.peak_rss_kb = usage.ru_maxrss;
  return result;
}

// Copies of the returned function share one counter and one buffer, and the views it gives point
// into that buffer. The buffer holds whole units, so a full piece can be followed by its start
// again: with "abc" and 7 it holds 1048578 bytes, the first call gives "abcabca" and the second an
// empty piece.
std::function<std::string_view()> repeated_input(std::string unit, std::size_t total) {
  // Large pieces keep the writing side cheap next to the program's work.
  auto chunk = std::make_shared<std::string>();
  if (unit.empty()) total = 0;
  while (!unit.empty() && chunk->size() < (1u << 20)) *chunk += unit;
  auto left = std::make_shared<std::size_t>(total);
  return [chunk, left]() -> std::string_view {
    const std::size_t n = std::min(*left, chunk->size());
    *left -= n;
    return std::string_view(*chunk).substr(0, n);
  };
}

bool has_sanitizer_report(std::string_view err) {
  for (std::string_view mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                "ERROR: UndefinedBehaviorSanitizer", "SUMMARY: "})
    if (err.find(mark) != std::string_view::npos) return true;
  return false;
}

}  // namespace robustness
