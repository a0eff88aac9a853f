#include "common/output.h"
#include "common/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <string>

#include "tests/support/run_process.h"

namespace common {
namespace {

// A file that a sink writes to, one per test and run: tests may run in parallel.
struct TempFile {
  std::string path = testing::TempDir() + "output_test_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                     std::to_string(getpid());
  // Members are initialised in declaration order, so path has to stay above fd, whose initialiser
  // reads it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ~TempFile() {
    close(fd);
    std::remove(path.c_str());
  }
  // Reads by path, not through the write-only fd, so it shows what reached the file and nothing
  // still held in a buffer.
  std::string written() const { return test_support::read_file(path); }
};

TEST(Output, InMemoryKeepsEveryWriteInOrder) {
  Output out = output_in_memory();
  write_out(out, "one ");
  write_out(out, "line\nand a part");
  // In memory a flush leaves the text in the buffer, whereas with a descriptor the next test finds
  // the buffer empty after it.
  flush_out(out);
  write_out(out, "");
  EXPECT_EQ(out.buffer, "one line\nand a part");
  EXPECT_EQ(out.error, 0);
}

TEST(Output, CompleteLinesAreOutBeforeWriteOutReturns) {
  TempFile file;
  Output out = output_to_fd(file.fd);
  // The write is split after its last line feed: "a\nb\n" goes out and "c" is held. The later "d"
  // joins it, and "e\n" completes the line as "cde\n", leaving "f" for the flush.
  write_out(out, "a\nb\nc");
  EXPECT_EQ(file.written(), "a\nb\n");
  write_out(out, "d");
  EXPECT_EQ(file.written(), "a\nb\n");
  write_out(out, "e\nf");
  EXPECT_EQ(file.written(), "a\nb\ncde\n");
  flush_out(out);
  EXPECT_EQ(file.written(), "a\nb\ncde\nf");
  EXPECT_EQ(out.buffer, "");
}

struct FailedWriteCase {
  const char* name;
  int (*open_descriptor)();
  int error;
};

int dev_full() { return open("/dev/full", O_WRONLY); }
// With the reading end closed, a write to the returned end fails with EPIPE. A failed pipe gives
// -1, which the test's ASSERT_GE stops on.
int reader_gone() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  return fds[1];
}

TEST(Output, FailedWriteIsKeptAndEndsAllWriting) {
  // By default SIGPIPE would end the whole test program at the first write to the pipe without a
  // reader, before EPIPE could be checked.
  std::signal(SIGPIPE, SIG_IGN);  // as start_process does
  const FailedWriteCase cases[] = {{"/dev/full", dev_full, ENOSPC}, {"reader gone", reader_gone, EPIPE}};
  for (const FailedWriteCase& c : cases) {
    const int fd = c.open_descriptor();
    ASSERT_GE(fd, 0) << c.name;
    Output out = output_to_fd(fd);
    write_out(out, "x\n");
    EXPECT_EQ(out.error, c.error) << c.name;
    // After a failure further text is discarded, even the unfinished "and", so the buffer stays
    // empty and the first error remains.
    write_out(out, "more\nand");
    flush_out(out);
    EXPECT_EQ(out.error, c.error) << c.name;
    EXPECT_EQ(out.buffer, "") << c.name;
    // The failure of a last, unfinished line shows when it is written out.
    Output late = output_to_fd(fd);
    write_out(late, "x");
    EXPECT_EQ(late.error, 0) << c.name;
    flush_out(late);
    EXPECT_EQ(late.error, c.error) << c.name;
    close(fd);
  }
  EXPECT_EQ(write_error_message(ENOSPC), "failed printing to stdout: No space left on device (os error 28)");
  EXPECT_EQ(write_error_message(EPIPE), "failed printing to stdout: Broken pipe (os error 32)");
}

// A large write widens a pipe before it (a fragment of megabytes would
// otherwise pass 64 KiB at a time, waiting for the reader each time); small
// writes leave it as it is.
TEST(Output, LargeWriteWidensAPipe) {
  std::FILE* limit_file = std::fopen("/proc/sys/fs/pipe-max-size", "r");
  long max_size = 0;
  if (limit_file != nullptr) {
    // A limit that cannot be read counts as 0, which skips the test below.
    if (std::fscanf(limit_file, "%ld", &max_size) != 1) max_size = 0;
    std::fclose(limit_file);
  }
  if (max_size < (1l << 20)) GTEST_SKIP() << "pipes here may not hold 1 MiB";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int first_size = fcntl(fds[0], F_GETPIPE_SZ);
  const std::string large = std::string(512 * 1024, 'x') + "\n";
  std::string read_back(6 + large.size(), '\0');
  // The reader has to run alongside: the text may exceed what the pipe holds, and write_out would
  // then block for good. It counts bytes instead of waiting for end of file, since the writing end
  // stays open until after the join.
  std::thread reader([&] {
    for (std::size_t got = 0; got < read_back.size();) {
      const ssize_t n = read(fds[0], read_back.data() + got, read_back.size() - got);
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
    }
  });
  Output out = output_to_fd(fds[1]);
  write_out(out, "small\n");
  EXPECT_EQ(fcntl(fds[0], F_GETPIPE_SZ), first_size);
  write_out(out, large);
  EXPECT_EQ(out.error, 0);
  EXPECT_GE(fcntl(fds[0], F_GETPIPE_SZ), 1 << 20);
  reader.join();
  EXPECT_TRUE(read_back == "small\n" + large);
  close(fds[0]);
  close(fds[1]);
}

// A text given up goes out whole, wherever its storage starts and ends, and
// what is still in the pipe when give_out returns stays as it was given even
// when the storage is written over.
TEST(Output, GivenTextReachesAPipeAsGivenWhateverItsStorageHoldsNext) {
  for (const std::size_t size : {std::size_t{1000}, std::size_t{3} << 20, (std::size_t{3} << 20) + 4097}) {
    for (const std::size_t lead : {std::size_t{0}, std::size_t{1}, std::size_t{4095}}) {
      std::string given = std::string(lead, '-');  // moves where the text starts in a fresh string
      given.reserve(lead + size);
      given.resize(lead + size);
      for (std::size_t i = 0; i < given.size(); ++i) given[i] = static_cast<char>('a' + i % 23);
      given.back() = '\n';
      const std::string expected = given;
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const auto held = static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ)) / 2;
      std::string read_back(expected.size(), '\0');
      bool overwritten = false;
      std::mutex mutex;
      std::condition_variable changed;
      const auto read_to = [&](std::size_t end, std::size_t& got) {
        while (got < end) {
          const ssize_t n = read(fds[0], read_back.data() + got, end - got);
          if (n <= 0) return;
          got += static_cast<std::size_t>(n);
        }
      };
      std::thread reader([&] {
        std::size_t got = 0;
        // All but what the pipe can still hold when the writer is done.
        read_to(expected.size() > held ? expected.size() - held : 0, got);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return overwritten; });
        read_to(expected.size(), got);
      });
      Output out = output_to_fd(fds[1]);
      give_out(out, given);
      EXPECT_EQ(out.error, 0);
      EXPECT_TRUE(given.empty());
      given.resize(given.capacity(), 'X');  // the same storage, written over
      {
        std::lock_guard lock(mutex);
        overwritten = true;
      }
      changed.notify_one();
      reader.join();
      EXPECT_TRUE(read_back == expected) << size << " bytes after " << lead;
      close(fds[0]);
      close(fds[1]);
    }
  }
}

// Locked memory keeps its pages when told to drop them: others are mapped
// in their place. The giving child writes its storage over and ends before
// the rest of what it gave is read.
TEST(Output, GivenTextFromLockedMemoryReachesAPipeAsGiven) {
  const std::string expected = std::string(3 << 20, 'g') + "\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // as give_out would; refused, the pipe stays as it is
  const auto held = static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ)) / 2;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) _exit(2);
    std::string given = expected;
    Output out = output_to_fd(fds[1]);
    give_out(out, given);
    given.resize(given.capacity(), 'X');
    _exit(out.error == 0 ? 0 : 1);
  }
  close(fds[1]);
  std::string read_back;
  char piece[1 << 16];
  // All but what the pipe still holds when the child is done.
  while (read_back.size() < expected.size() - held) {
    const ssize_t n = read(fds[0], piece, std::min(sizeof piece, expected.size() - held - read_back.size()));
    if (n <= 0) break;
    read_back.append(piece, static_cast<std::size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (ssize_t n; (n = read(fds[0], piece, sizeof piece)) > 0;) read_back.append(piece, static_cast<std::size_t>(n));
  close(fds[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "memory cannot be locked here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(read_back == expected);
}

TEST(Output, GivenTextReachesAFileAndAGoneReaderIsAFailure) {
  std::signal(SIGPIPE, SIG_IGN);  // as start_process does
  const std::string large = std::string(2 << 20, 'x') + "\n";
  TempFile file;
  Output to_file = output_to_fd(file.fd);
  std::string given = large;
  give_out(to_file, given);
  EXPECT_EQ(to_file.error, 0);
  EXPECT_TRUE(file.written() == large);
  const int fd = reader_gone();
  ASSERT_GE(fd, 0);
  Output to_pipe = output_to_fd(fd);
  given = large;
  give_out(to_pipe, given);
  EXPECT_EQ(to_pipe.error, EPIPE);
  close(fd);
}

TEST(Output, DescriptorNotOpenDropsTheText) {
  const int fd = open("/dev/null", O_WRONLY);
  close(fd);  // its number is now not open
  Output out = output_to_fd(fd);
  write_out(out, "dropped\n");
  write_out(out, "and this");
  flush_out(out);
  // A descriptor that is not open is recorded in closed and not as an error, so the caller sees no
  // failure.
  EXPECT_TRUE(out.closed);
  EXPECT_EQ(out.error, 0);
}

// Each case ends the process, so it runs in a child.
class ProcessEndDeathTest : public testing::Test {
 protected:
  // The default, forking style: the child inherits the parent's file.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  // Opened with the fixture, before the fork, so the child writes through the inherited descriptor
  // and the parent reads the same path afterwards.
  TempFile file;
};

TEST_F(ProcessEndDeathTest, UnfinishedLineIsWrittenOutWithTheStatus) {
  // Before end_process only "whole\n" is out; the file check shows that it also wrote the joined
  // "partial". The pattern "^$" requires a silent standard error.
  EXPECT_EXIT(
      {
        Output out = output_to_fd(file.fd);
        start_process(out);
        write_out(out, "whole\npart");
        write_out(out, "ial");
        end_process("probe", out, {3, {}});
      },
      testing::ExitedWithCode(3), "^$");
  EXPECT_EQ(file.written(), "whole\npartial");
}

TEST_F(ProcessEndDeathTest, AbnormalEndWritesOutTheBufferThenTheDiagnostic) {
  EXPECT_EXIT(
      {
        Output out = output_to_fd(file.fd);
        start_process(out);
        write_out(out, "done\nhalf");
        end_process("probe", out, {exit_abnormal, "it broke"});
      },
      testing::ExitedWithCode(101), "^probe: it broke\n$");
  EXPECT_EQ(file.written(), "done\nhalf");
}

TEST_F(ProcessEndDeathTest, UnfinishedLineThatCannotBeWrittenIsAnAbnormalEnd) {
  // The caller asks for status 0, but the held "x" first fails when the process ends, and that
  // turns the status into 101.
  EXPECT_EXIT(
      {
        Output out = output_to_fd(dev_full());
        start_process(out);
        write_out(out, "x");
        end_process("probe", out, {0, {}});
      },
      testing::ExitedWithCode(101), "^probe: failed printing to stdout: No space left on device \\(os error 28\\)\n$");
  // Here the line feed makes the failure show inside write_out, and write_failure turns the stored
  // error into the result passed on.
  EXPECT_EXIT(
      {
        Output out = output_to_fd(dev_full());
        start_process(out);
        write_out(out, "x\n");
        end_process("probe", out, write_failure(out));
      },
      testing::ExitedWithCode(101), "^probe: failed printing to stdout: No space left on device \\(os error 28\\)\n$");
}

// Sends `size` bytes through write_out into a pipe whose reader is slow and
// whose writing end is non-blocking; exits 0 when every byte arrived in order.
[[noreturn]] void write_through_slow_pipe(std::size_t size, bool with_signals) {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(2);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string text;
  // Counting numbers make a lost, repeated or swapped piece visible. The text starts "0\n1 2 3 "
  // and has a line feed after every hundredth number.
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + (i % 100 == 0 ? "\n" : " ");
  text += "\n";
  std::string got;
  std::thread reader([&] {
    // With all signals blocked in this thread, SIGALRM is delivered to the writing thread, whose
    // writes are the ones to interrupt.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    char buffer[1000];
    for (;;) {
      usleep(50);
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  Output out = output_to_fd(fds[1]);
  start_process(out);
  if (with_signals) {
    // The flags are zero, so SA_RESTART is off and an interrupted write returns to its caller
    // instead of being resumed by the system.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, nullptr);
    fcntl(fds[1], F_SETFL, 0);  // blocking again, so the writes wait and get interrupted
    itimerval every_ms{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_ms, nullptr);
  }
  write_out(out, text);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  // Closing the writing end gives the reader its end of file; without it the join would not
  // return.
  close(fds[1]);
  reader.join();
  std::_Exit(got == text && out.error == 0 ? 0 : 1);
}

TEST_F(ProcessEndDeathTest, PartialAndWouldBlockWritesAreContinued) {
  EXPECT_EXIT(write_through_slow_pipe(2 << 20, false), testing::ExitedWithCode(0), "");
}

TEST_F(ProcessEndDeathTest, InterruptedWritesAreContinued) {
  EXPECT_EXIT(write_through_slow_pipe(2 << 20, true), testing::ExitedWithCode(0), "");
}

std::size_t huge() {
  // The volatile read hides the value from the compiler. The size is 2 to the power 60, the
  // 1152921504606846976 in the expected messages.
  volatile std::size_t size = std::size_t{1} << 60;
  return size;
}

TEST_F(ProcessEndDeathTest, ExhaustedMemoryWritesOutTheBufferNamesTheSizeAndAborts) {
  if (test_support::under_address_sanitizer) {
    GTEST_SKIP() << "the sanitizer replaces the allocator";
  }
  EXPECT_DEATH(
      {
        Output out = output_to_fd(file.fd);
        start_process(out);
        write_out(out, "done\nhalf");
        void* p = ::operator new(huge());
        std::printf("%p", p);
      },
      "^memory allocation of 1152921504606846976 bytes failed\n$");
  EXPECT_EQ(file.written(), "done\nhalf");
  // Even the nothrow form must end the process instead of returning null. Neither this child nor
  // the next calls start_process, so the behaviour cannot depend on it.
  EXPECT_DEATH(
      {
        void* p = ::operator new(huge(), std::nothrow);
        std::printf("%p", p);
      },
      "^memory allocation of 1152921504606846976 bytes failed\n$");
  // The pattern leaves the number open because a string asks for more than the reserved size, to
  // fit its terminator.
  EXPECT_DEATH(
      {
        std::string s;
        s.reserve(huge());
        std::printf("%s", s.c_str());
      },
      "memory allocation of [0-9]+ bytes failed");
}

}  // namespace
}  // namespace common
