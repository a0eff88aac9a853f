#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace common {
namespace {

using test_support::visible;

// The last entry of a reading: how it ended.
std::string how_it_ended(LineStatus status, const LineReader& reader) {
  // A status other than End and InvalidUtf8 is shown as an error with its errno, so Read must not
  // be passed here.
  if (status == LineStatus::End) return "<end>";
  if (status == LineStatus::InvalidUtf8)
    return "<invalid at " + std::to_string(reader.bad_line) + ":" + std::to_string(reader.bad_byte) + ">";
  return "<error " + std::to_string(reader.error) + ">";
}

// Every line as text, and the status that ended the reading as a last entry.
std::vector<std::string> read_all(LineReader& reader) {
  std::vector<std::string> got;
  for (;;) {
    std::string_view line;
    const LineStatus status = read_line(reader, line);
    switch (status) {
      case LineStatus::Read:
        // The line is copied into a string of its own before the next read_line call, so the
        // result does not depend on how long the view stays valid.
        got.emplace_back(line);
        continue;
      case LineStatus::End:
      case LineStatus::InvalidUtf8:
      case LineStatus::ReadError:
        got.push_back(how_it_ended(status, reader));
        return got;
    }
  }
}

// One input and what both helpers must return for it, the closing status entry included.
struct SplitCase {
  std::string input;
  std::vector<std::string> lines;
};

// A place such as 2:5 is line and byte. In the last case the second line has "c" and "d" as bytes
// 1 and 2 and a valid two-byte character as 3 and 4; byte 5 opens a three-byte character that "x"
// does not continue. The surrogate \xed\xa0\x80 and \xf4\x90\x80\x80, which lies past U+10FFFF,
// are invalid as a whole and are reported at their first byte. The case with a zero byte gives its
// length, because a plain literal would end there.
const SplitCase split_cases[] = {
    {"", {"<end>"}},
    {"\n", {"", "<end>"}},
    {"\n\n", {"", "", "<end>"}},
    {"a", {"a", "<end>"}},
    {"a\nb", {"a", "b", "<end>"}},
    {"a\nb\n", {"a", "b", "<end>"}},
    {"a\r\nb\r\n", {"a", "b", "<end>"}},
    {"\r\n", {"", "<end>"}},
    {"a\r\r\n", {"a\r", "<end>"}},
    {"a\r", {"a\r", "<end>"}},  // no "\n" removed, so the "\r" stays
    {"\r", {"\r", "<end>"}},
    {"a\rb\n", {"a\rb", "<end>"}},
    {"\n\r\n", {"", "", "<end>"}},
    {"\r\r", {"\r\r", "<end>"}},
    {"é\u3000\n", {"é\u3000", "<end>"}},
    {"ok\n\xff\nlater\n", {"ok", "<invalid at 2:1>"}},
    {"ok\n\xe2\x82", {"ok", "<invalid at 2:1>"}},
    {"\xe2\x82\n\xac\n", {"<invalid at 1:1>"}},  // a character cut by a line end is invalid on both sides
    {std::string("\0\n", 2), {std::string("\0", 1), "<end>"}},
    // Lines are checked ahead in one pass; a bad line is still found where it stands.
    {"a\nb\nc\xff\nd\n", {"a", "b", "<invalid at 3:2>"}},
    {"é\nü\n\xed\xa0\x80\n", {"é", "ü", "<invalid at 3:1>"}},
    {"a\nb\nc\n\xf4\x90\x80\x80", {"a", "b", "c", "<invalid at 4:1>"}},
    // The place of the first bad byte counts bytes from 1 within its line.
    {"ab\r\ncd\xc3\xa9\xe9x\r\n", {"ab", "<invalid at 2:5>"}},
};

// The input written into a pipe by a thread of its own, `piece` bytes a
// write; the read end is closed once the writer is done.
class PipedInput {
 public:
  PipedInput(const std::string& input, std::size_t piece) {
    if (pipe(fds_) != 0) return;
    writer_ = std::thread([&input, piece, fd = fds_[1]] {
      for (std::size_t at = 0; at < input.size();) {
        const ssize_t k = write(fd, input.data() + at, std::min(piece, input.size() - at));
        if (k <= 0) break;
        at += static_cast<std::size_t>(k);
      }
      close(fd);
    });
  }
  ~PipedInput() {
    if (writer_.joinable()) writer_.join();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;
  int read_end() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

TEST(LineReader, SplitsBytesIntoLines) {
  for (const SplitCase& c : split_cases) {
    LineReader reader = line_reader_for_bytes(c.input);
    EXPECT_EQ(read_all(reader), c.lines) << visible(c.input);
  }
}

// The same, through read_lines: its pieces cut by the same rules.
std::vector<std::string> read_all_at_once(LineReader& reader) {
  std::vector<std::string> got;
  for (;;) {
    std::string_view lines;
    const LineStatus status = read_lines(reader, lines);
    switch (status) {
      case LineStatus::Read:
        // An empty piece would add nothing to the result and so go unnoticed in the comparison.
        EXPECT_FALSE(lines.empty());
        while (!lines.empty()) {
          const std::size_t nl = lines.find('\n');
          // Text without a "\n" is the unfinished last line, and it keeps a final "\r" just as
          // with read_line.
          if (nl == std::string_view::npos) {
            got.emplace_back(lines);
            break;
          }
          std::string_view line = lines.substr(0, nl);
          if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
          got.emplace_back(line);
          lines.remove_prefix(nl + 1);
        }
        continue;
      case LineStatus::End:
      case LineStatus::InvalidUtf8:
      case LineStatus::ReadError:
        got.push_back(how_it_ended(status, reader));
        return got;
    }
  }
}

TEST(LineReader, ReadLinesSplitsLikeReadLine) {
  for (const SplitCase& c : split_cases) {
    LineReader reader = line_reader_for_bytes(c.input);
    EXPECT_EQ(read_all_at_once(reader), c.lines) << visible(c.input);
  }
}

TEST(LineReader, ReadLinesHandsOverTheLinesBeforeABadOne) {
  LineReader reader = line_reader_for_bytes("a\nb\r\nc\xff\nd\n");
  std::string_view lines;
  ASSERT_EQ(read_lines(reader, lines), LineStatus::Read);
  EXPECT_EQ(lines, "a\nb\r\n");
  EXPECT_EQ(read_lines(reader, lines), LineStatus::InvalidUtf8);
}

TEST(LineReader, SplitsThePipeTheSameWayAcrossManyReads) {
  // Lines longer than one read, and a "\r\n" split between two writes.
  std::string input;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    std::string line(static_cast<std::size_t>(i) * 9973, static_cast<char>('a' + i % 26));
    expected.push_back(line);
    input += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  input += "last";
  expected.push_back("last");
  expected.push_back("<end>");
  // Writes in pieces that never line up with the reader's reads.
  for (const bool at_once : {false, true}) {
    PipedInput piped(input, 4093);
    ASSERT_GE(piped.read_end(), 0);
    LineReader reader = line_reader_for_fd(piped.read_end());
    EXPECT_EQ(at_once ? read_all_at_once(reader) : read_all(reader), expected) << at_once;
  }
}

TEST(LineReader, TheBadLineIsCountedAcrossReads) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += i % 7 == 0 ? "a line\r\n" : "line\n";
  input += "ok \xff\nnever read\n";
  for (const bool in_runs : {false, true}) {
    PipedInput piped(input, 65521);
    ASSERT_GE(piped.read_end(), 0);
    LineReader reader = line_reader_for_fd(piped.read_end());
    const std::vector<std::string> got = in_runs ? read_all_at_once(reader) : read_all(reader);
    ASSERT_EQ(got.size(), 100001u) << in_runs;
    EXPECT_EQ(got.back(), "<invalid at 100001:4>") << in_runs;
  }
}

// A caller that gives back what it has taken, as leafpress does while it
// copies a long line, still gets every later byte and the bad line's number.
TEST(LineReader, GivingBackTakenBytesKeepsTheRestAndTheLineCount) {
  std::string input;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 20000; ++j) input += "line\n";
    input += std::string(std::size_t{3} << 20, static_cast<char>('a' + i)) + "\n";
  }
  input += "ok \xff\nnever read\n";
  // Held at once, the lines before a long one are given back with it; read
  // from a pipe, the reader moves what is left after giving back.
  for (const bool from_pipe : {false, true}) {
    std::optional<PipedInput> piped;
    if (from_pipe) {
      piped.emplace(input, 65521);
      ASSERT_GE(piped->read_end(), 0);
    }
    LineReader reader = from_pipe ? line_reader_for_fd(piped->read_end()) : line_reader_for_bytes(input);
    std::string got;
    std::string_view lines;
    LineStatus status;
    while ((status = read_lines(reader, lines)) == LineStatus::Read) {
      for (std::size_t at = 0; at < lines.size(); at += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, lines.size() - at);
        got.append(lines.substr(at, n));
        release_taken(reader, lines.data() + at + n);
      }
    }
    piped.reset();
    EXPECT_EQ(got, input.substr(0, input.find("ok "))) << from_pipe;
    EXPECT_EQ(how_it_ended(status, reader), "<invalid at 60004:4>") << from_pipe;
  }
}

TEST(LineReader, HandsOverOnlyTheLastLineHandedOver) {
  LineReader reader = line_reader_for_bytes("first\nsecond\r\nthird");
  std::string_view lines;
  ASSERT_EQ(read_lines(reader, lines), LineStatus::Read);
  ASSERT_EQ(lines, "first\nsecond\r\n");
  GrowableText to, holding;
  holding += "x";
  const std::string elsewhere = "second";
  EXPECT_FALSE(hand_over_line(reader, lines.substr(0, 5), to));  // a line follows
  EXPECT_FALSE(hand_over_line(reader, lines.substr(6, 3), to));  // not the end of the line
  EXPECT_FALSE(hand_over_line(reader, elsewhere, to));
  EXPECT_FALSE(hand_over_line(reader, lines.substr(6, 6), holding));
  EXPECT_TRUE(hand_over_line(reader, lines.substr(9, 3), to));
  EXPECT_EQ(std::string_view(to), "ond");
  EXPECT_EQ(to.data(), lines.data() + 9);
  ASSERT_EQ(read_lines(reader, lines), LineStatus::Read);
  EXPECT_EQ(lines, "third");
  GrowableText last;
  EXPECT_TRUE(hand_over_line(reader, lines, last));
  EXPECT_EQ(std::string_view(last), "third");
  EXPECT_EQ(read_lines(reader, lines), LineStatus::End);
}

// A caller that takes long lines with the reader's storage, as leafpress does
// for a block that starts with one, gets every later line, and the bad line's
// number, as before.
TEST(LineReader, HandingOverLongLinesKeepsTheRestAndTheLineCount) {
  std::string input;
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 3000; ++j) {
      input += "line\n";
      expected.emplace_back("line");
    }
    // From malloc'd and from mapped storage.
    const std::string long_line((std::size_t{1} << 20) * static_cast<std::size_t>(i % 3) + 70000,
                                static_cast<char>('a' + i));
    input += long_line + (i % 2 == 0 ? "\n" : "\r\n");
    expected.push_back(long_line);
  }
  input += "ok \xff\nnever read\n";
  expected.emplace_back("<invalid at 18007:4>");
  for (const bool from_pipe : {false, true}) {
    std::optional<PipedInput> piped;
    if (from_pipe) {
      piped.emplace(input, 65521);
      ASSERT_GE(piped->read_end(), 0);
    }
    LineReader reader = from_pipe ? line_reader_for_fd(piped->read_end()) : line_reader_for_bytes(input);
    std::vector<std::string> got;
    int handed = 0;
    for (;;) {
      std::string_view line;
      const LineStatus status = read_line(reader, line);
      if (status != LineStatus::Read) {
        got.push_back(how_it_ended(status, reader));
        break;
      }
      if (line.size() < 65536) {
        got.emplace_back(line);
        continue;
      }
      // Every other one with its line end.
      const std::size_t end = handed % 2 == 0 ? 0 : line.data()[line.size()] == '\r' ? 2 : 1;
      const std::string_view text(line.data(), line.size() + end);
      GrowableText taken;
      ASSERT_TRUE(hand_over_line(reader, text, taken));
      EXPECT_EQ(taken.data(), text.data());
      EXPECT_EQ(taken.size(), text.size());
      got.emplace_back(std::string_view(taken).substr(0, line.size()));
      ++handed;
    }
    piped.reset();
    EXPECT_EQ(handed, 6) << from_pipe;
    EXPECT_TRUE(got == expected) << from_pipe;
    EXPECT_EQ(got.back(), expected.back()) << from_pipe;
  }
}

// The write end stays open while the first line is read, so a reader that tried to fill its buffer
// first would block although a full line is there.
TEST(LineReader, ReturnsALineWithoutWaitingForMoreInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string input = "first\nsecond without end";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Should the reader wait for more, the watchdog ends its wait after 10 s.
  std::atomic<bool> returned{false}, watchdog_fired{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !returned; ++i) usleep(10000);
    if (!returned) {
      watchdog_fired = true;
      // Closing the write end gives the waiting reader its end of input, so the test fails on
      // watchdog_fired and does not hang.
      close(fds[1]);
    }
  });
  LineReader reader = line_reader_for_fd(fds[0]);
  std::string_view line;
  EXPECT_EQ(read_line(reader, line), LineStatus::Read);
  returned = true;
  EXPECT_EQ(line, "first");
  // Joined before the flag is tested, so that the watchdog can no longer close the descriptor at
  // the same time as the line below.
  watchdog.join();
  EXPECT_FALSE(watchdog_fired);
  // Closed once in either case; a second close could hit a descriptor that had since been given
  // the same number. The end of input then lets the unfinished second line be returned.
  if (!watchdog_fired) close(fds[1]);
  EXPECT_EQ(read_line(reader, line), LineStatus::Read);
  EXPECT_EQ(line, "second without end");
  close(fds[0]);
}

// It has nothing to do but exist: the default action of SIGALRM would end the process.
void on_alarm(int) {}

TEST(LineReader, RetriesInterruptedReads) {
  struct sigaction action {};
  action.sa_handler = on_alarm;  // no SA_RESTART: a blocked read fails with EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);  // the signals go to the reading thread
    // With a signal every millisecond, the reader's blocked read is interrupted many times before
    // the line arrives.
    usleep(200000);
    if (write(fds[1], "late\n", 5) != 5) ADD_FAILURE();
    close(fds[1]);
  });
  itimerval every_ms{{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every_ms, nullptr);
  LineReader reader = line_reader_for_fd(fds[0]);
  const std::vector<std::string> got = read_all(reader);
  itimerval off{};
  // The timer stops before the old action is restored, as a later SIGALRM could then end the test
  // process.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"late", "<end>"}));
}

TEST(LineReader, WaitsOnANonBlockingDescriptorInsteadOfFailing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Only the read end is made non-blocking; reading it while it is empty and the writer still
  // holds its end fails with EAGAIN.
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  std::thread writer([&] {
    usleep(100000);  // the first read finds the pipe empty
    if (write(fds[1], "late\n", 5) != 5) ADD_FAILURE();
    close(fds[1]);
  });
  LineReader reader = line_reader_for_fd(fds[0]);
  const std::vector<std::string> got = read_all(reader);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"late", "<end>"}));
}

TEST(LineReader, ADescriptorThatIsNotOpenReadsAsEmpty) {
  // A descriptor duplicated and closed again gives a number that was valid a moment ago and is not
  // open now, so reading it fails with EBADF.
  const int fd = dup(0);
  ASSERT_GE(fd, 0);
  close(fd);
  LineReader reader = line_reader_for_fd(fd);
  EXPECT_EQ(read_all(reader), std::vector<std::string>{"<end>"});
}

TEST(LineReader, OtherReadErrorsAreReportedWithTheirErrno) {
  // A directory can be opened for reading, but read on it fails with EISDIR, which gives an error
  // that is neither a retry nor a closed descriptor.
  const int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  LineReader reader = line_reader_for_fd(fd);
  EXPECT_EQ(read_all(reader), std::vector<std::string>{"<error " + std::to_string(EISDIR) + ">"});
  close(fd);
}

}  // namespace
}  // namespace common
