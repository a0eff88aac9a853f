/*
 * Starts programs as child processes for the tests, feeds them input and collects what they write,
 * how they end and what they used. Both ways in go through spawn, which forks, wires up the
 * standard streams and execs: run_process drives a child from start to end in one poll loop, while
 * start_child hands back open pipes for send, receive, stdout_ends and finally finish_child. Both
 * set SIGPIPE to ignored for the whole test process, so a child that stops reading shows up as a
 * failed write. The remaining functions make input, read files and format text for the tests.
 */
#include "tests/support/run_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace test_support {

namespace {

constexpr std::size_t read_size = 1 << 20;

// What the child gets instead of the parent's descriptors 0, 1 and 2; -1
// where the option says otherwise.
struct ChildEnds {
  int in = -1, out = -1, err = -1;
};

// Forks and execs the program with the options' arguments, folder, limits
// and standard streams. In the parent: the child's pid; `close_in_child`
// are the parent's ends of the pipes.
pid_t spawn(const std::string& program, const ProcessOptions& options, ChildEnds ends,
            std::initializer_list<int> close_in_child) {
  // Built before the fork, pointing into strings the caller keeps alive; execv needs the closing
  // null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;
  // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE, so the program
  // would otherwise start with that setting too.
  std::signal(SIGPIPE, SIG_DFL);
  for (const auto& [resource, bytes] : {std::pair{RLIMIT_AS, options.memory_limit},
                                        std::pair{RLIMIT_FSIZE, options.file_size_limit}}) {
    if (bytes <= 0) continue;
    // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit again.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(resource, &limit);
  }
  // Files named in the options stand in for the pipes.
  const int in = options.stdin_path.empty() ? ends.in : open(options.stdin_path.c_str(), O_RDONLY);
  // Without O_CREAT or O_TRUNC, the file has to exist already and keeps its old length. Opening
  // happens before chdir, so relative paths start from the parent's folder.
  const int out = options.stdout_path.empty() ? ends.out : open(options.stdout_path.c_str(), O_WRONLY);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  if (ends.err >= 0) dup2(ends.err, 2);
  for (const int fd : {in, out, ends.in, ends.out, ends.err})
    if (fd > 2) close(fd);
  // A copy of the input pipe's writing end left open here would keep the program from ever seeing
  // the end of its own stdin.
  for (const int fd : close_in_child)
    if (fd > 2) close(fd);
  // Comes after the dup2 calls, which would open the descriptor again.
  if (options.close_stdin) close(0);
  if (options.close_stdout) close(1);
  // A relative program path is resolved by execv after this, so it counts from the new folder.
  if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
  execv(program.c_str(), argv.data());
  // Reached when execv fails. _exit skips the exit handlers and buffered output copied from the
  // parent.
  _exit(127);
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

double seconds(timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The output as the options keep it: all of it, or its start and its end.
void keep_output(ProcessResult& result, const char* data, std::size_t size, std::size_t kept) {
  result.out_bytes += size;
  if (kept == std::string::npos) {
    result.out.append(data, size);
    return;
  }
  // Fills the start up to kept bytes; once it is full, later data goes to the tail alone.
  if (result.out.size() < kept) result.out.append(data, std::min(size, kept - result.out.size()));
  result.out_tail.append(data, size);
  // Trimming waits until the tail passes twice the size, so that bytes are not shifted on every
  // read. With kept 10, a tail of 15 plus 8 new bytes makes 23 and is cut to 10; run_process makes
  // the last cut.
  if (result.out_tail.size() > 2 * kept) result.out_tail.erase(0, result.out_tail.size() - kept);
}

}  // namespace

ProcessResult run_process(const std::string& program, std::string_view input, const ProcessOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // Streamed input is large: big pipes mean few, large transfers, so that the
  // harness stays cheap next to the program.
  if (options.next_input)
    for (const int fd : {in_pipe[1], out_pipe[0]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  std::signal(SIGPIPE, SIG_IGN);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn(program, options, {in_pipe[0], out_pipe[1], err_pipe[1]},
                          {in_pipe[1], out_pipe[0], err_pipe[0]});
  // The parent must drop its copies of the child's ends: while it held a writing end, reading the
  // output would never report the end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
  if (options.stdout_without_reader) close_fd(out_fd);
  // A blocking write of a large piece could wait on a child that is itself waiting for its full
  // output pipe to be read, and neither would move.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);

  ProcessResult result;
  std::string_view piece = options.next_input ? options.next_input() : input;
  if (!options.stdin_path.empty()) piece = {};
  bool input_ended = piece.empty();
  if (input_ended && !options.keep_stdin_open) close_fd(in_fd);
  const auto signal_due = [&] {
    if (options.signal == 0 || result.signal_sent) return false;
    if (options.send_signal_when) return options.send_signal_when();
    return std::chrono::steady_clock::now() - start >= options.signal_delay;
  };
  auto buffer = std::make_unique_for_overwrite<char[]>(read_size);
  // The run is over once the program has closed its output and error streams;
  // an input pipe kept open is closed then.
  while (out_fd >= 0 || err_fd >= 0) {
    if (signal_due()) {
      kill(pid, options.signal);
      result.signal_sent = true;
    }
    pollfd fds[3];
    nfds_t n = 0;
    // Input that has ended but is kept open is left out, since a writable pipe would wake poll at
    // once on every round.
    if (in_fd >= 0 && !input_ended) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    // A signal still to send is looked for between the waits.
    const bool signal_pending = options.signal != 0 && !result.signal_sent;
    // With no signal to send, poll waits without limit. A condition is asked again without pause,
    // a delay is checked about every millisecond.
    const int wait_ms = !signal_pending ? -1 : options.send_signal_when ? 0 : 1;
    if (poll(fds, n, wait_ms) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (nfds_t i = 0; i < n; ++i) {
      // Hang-ups and errors count too, not just readiness; the read or write below then finds out
      // which it was.
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == in_fd) {
        const ssize_t k = write(in_fd, piece.data(), piece.size());
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (k < 0) {  // the program closed its input: it takes no more
          close_fd(in_fd);
          continue;
        }
        result.in_bytes += static_cast<std::size_t>(k);
        piece.remove_prefix(static_cast<std::size_t>(k));
        // A new piece is asked for once the old one is fully written, so the view from next_input
        // has to stay valid until the next call.
        if (piece.empty() && options.next_input) piece = options.next_input();
        if (piece.empty()) {
          input_ended = true;
          if (!options.keep_stdin_open) close_fd(in_fd);
        }
        continue;
      }
      const ssize_t k = read(fd, buffer.get(), read_size);
      if (k > 0) {
        const auto size = static_cast<std::size_t>(k);
        if (fd == out_fd) {
          keep_output(result, buffer.get(), size, options.kept_stdout);
          // The check follows the read, so out_bytes can end above the limit by part of one read.
          if (result.out_bytes >= options.read_stdout_limit) close_fd(out_fd);
        } else {
          result.err.append(buffer.get(), size);
        }
      } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd == out_fd ? out_fd : err_fd);
      }
    }
  }
  close_fd(in_fd);
  // The tail may still hold up to twice the wanted size here. Without a kept size it is empty and
  // nothing is cut.
  if (result.out_tail.size() > options.kept_stdout)
    result.out_tail.erase(0, result.out_tail.size() - options.kept_stdout);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would add up all children waited
  // for so far.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.peak_rss_kb = usage.ru_maxrss;
  result.user_seconds = seconds(usage.ru_utime);
  result.system_seconds = seconds(usage.ru_stime);
  return result;
}

std::function<std::string_view()> repeated_input(std::string unit, std::size_t total) {
  // Large pieces keep the writing side cheap next to the program's work.
  auto chunk = std::make_shared<std::string>();
  // An empty unit leaves the chunk empty, so the first piece is empty and ends the input.
  if (unit.empty()) total = 0;
  while (!unit.empty() && chunk->size() < (1u << 20)) *chunk += unit;
  auto left = std::make_shared<std::size_t>(total);
  // The chunk and the countdown are shared, so copies of the function continue one sequence and
  // the returned views stay valid while a copy lives. The chunk holds whole units, so pieces join
  // without a seam: abc makes a chunk of 1048578 bytes, and a total of 2000000 gives that, then
  // 951422, then an empty piece.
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

OpenChild start_child(const std::string& program) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  std::signal(SIGPIPE, SIG_IGN);
  // The -1 leaves the child on the test's own standard error.
  const pid_t pid = spawn(program, {}, {in[0], out[1], -1}, {in[1], out[0]});
  close(in[0]);
  close(out[1]);
  return {pid, in[1], out[0]};
}

bool send(const OpenChild& child, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(child.to_child, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Ignoring SIGPIPE in start_child is what lets a closed input arrive here as false.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string receive(const OpenChild& child, std::size_t size) {
  std::string got;
  char buffer[4096];
  while (got.size() < size) {
    pollfd p{child.from_child, POLLIN, 0};
    // The 30 seconds start again with each piece, so they bound the silence and not the whole
    // call.
    if (poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = read(child.from_child, buffer, sizeof buffer);
    if (n <= 0) break;
    // A read may bring more than was asked for, and the extra bytes are returned too.
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool stdout_ends(const OpenChild& child) {
  pollfd p{child.from_child, POLLIN, 0};
  if (poll(&p, 1, 30000) <= 0) return false;
  char byte;
  // A byte that does arrive is consumed, so a false result can cost the next receive its first
  // byte.
  return read(child.from_child, &byte, 1) == 0;
}

int finish_child(OpenChild& child) {
  for (int* fd : {&child.to_child, &child.from_child}) {
    // Closing before the wait gives a child still reading the end of its input; waiting first
    // could hang.
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> shared_data_dir() {
  const std::string dir = SHARED_DATA_DIR;
  if (std::filesystem::is_directory(dir)) return dir;
  return std::nullopt;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  // An empty file sets the stream's fail bit here, but the text is still correctly empty.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> list_files(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The length test comes first, since the subtraction would wrap round for a name shorter than
    // the suffix.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name.substr(0, name.size() - suffix.size()));
  }
  // Directory order is unspecified; sorting keeps the test order the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string visible(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') {
      // The escape is followed by a real line break, so long texts keep their layout in the
      // message.
      shown += "\\n\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace test_support
