#include "common/output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <string>

#include "tests/support/run_process.h"

namespace common {
namespace {

// Each case runs in a child process: the functions under test end the process.
class OutputDeathTest : public testing::Test {
 protected:
  // The default, forking style: the child inherits out_path from the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  // A file that the child's standard output goes to, one per test and run:
  // tests may run in parallel.
  std::string out_path = testing::TempDir() + "output_test_" +
                         testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                         std::to_string(getpid());

  void TearDown() override { std::remove(out_path.c_str()); }

  void redirect_stdout_to_file() const {
    std::fflush(stdout);
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
  }
  std::string written() const { return test_support::read_file(out_path); }
};

TEST(CaptureOutput, CollectsEveryWriteInOrder) {
  std::string sink;
  capture_output(&sink);
  write_out("one ");
  write_out("line\nand a part");
  flush_out();
  write_out("");
  capture_output(nullptr);
  EXPECT_EQ(sink, "one line\nand a part");
}

TEST_F(OutputDeathTest, UnfinishedLineIsWrittenWhenTheProcessEnds) {
  EXPECT_EXIT(
      {
        redirect_stdout_to_file();
        start_process("probe");
        write_out("whole\npart");
        write_out("ial");
        end_process(3);
      },
      testing::ExitedWithCode(3), "^$");
  EXPECT_EQ(written(), "whole\npartial");
}

TEST_F(OutputDeathTest, CompleteLinesAreOutBeforeWriteOutReturns) {
  // The child checks the file itself, before it ends.
  EXPECT_EXIT(
      {
        redirect_stdout_to_file();
        start_process("probe");
        write_out("a\nb\nc");
        const std::string now = test_support::read_file(out_path);
        std::_Exit(now == "a\nb\n" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(OutputDeathTest, AbnormalEndWritesOutTheBufferThenTheDiagnostic) {
  EXPECT_EXIT(
      {
        redirect_stdout_to_file();
        start_process("probe");
        write_out("done\nhalf");
        abnormal_end("it broke");
      },
      testing::ExitedWithCode(101), "^probe: it broke\n$");
  EXPECT_EQ(written(), "done\nhalf");
}

TEST_F(OutputDeathTest, ReturningFromMainWritesOutTheBuffer) {
  EXPECT_EXIT(
      {
        redirect_stdout_to_file();
        start_process("probe");
        write_out("no newline");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(written(), "no newline");
}

TEST_F(OutputDeathTest, FailedWriteIs101WithTheSystemsDescription) {
  EXPECT_EXIT(
      {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, 1);
        start_process("probe");
        write_out("x\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(101), "failed printing to stdout: No space left on device");
  // The failure of the last, unfinished line shows at the end.
  EXPECT_EXIT(
      {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, 1);
        start_process("probe");
        write_out("x");
        end_process(0);
      },
      testing::ExitedWithCode(101), "failed printing to stdout: No space left on device");
}

TEST_F(OutputDeathTest, ReaderGoneIsAFailedWriteNotASignal) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(2);
        close(fds[0]);
        dup2(fds[1], 1);
        std::signal(SIGPIPE, SIG_DFL);
        start_process("probe");
        write_out("x\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(101), "failed printing to stdout: Broken pipe");
}

TEST_F(OutputDeathTest, StdoutNotOpenDropsTheText) {
  EXPECT_EXIT(
      {
        close(1);
        start_process("probe");
        write_out("dropped\n");
        write_out("and this");
        end_process(0);
      },
      testing::ExitedWithCode(0), "^$");
}

// Sends `size` bytes through write_out into a pipe whose reader is slow and
// whose writing end is non-blocking; exits 0 when every byte arrived in order.
[[noreturn]] void write_through_slow_pipe(std::size_t size, bool with_signals) {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(2);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  dup2(fds[1], 1);
  close(fds[1]);
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + (i % 100 == 0 ? "\n" : " ");
  text += "\n";
  std::string got;
  std::thread reader([&] {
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
  start_process("probe");
  if (with_signals) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, nullptr);
    fcntl(1, F_SETFL, 0);  // blocking again, so the writes wait and get interrupted
    itimerval every_ms{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_ms, nullptr);
  }
  write_out(text);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  close(1);
  reader.join();
  std::_Exit(got == text ? 0 : 1);
}

TEST_F(OutputDeathTest, PartialAndWouldBlockWritesAreContinued) {
  EXPECT_EXIT(write_through_slow_pipe(2 << 20, false), testing::ExitedWithCode(0), "");
}

TEST_F(OutputDeathTest, InterruptedWritesAreContinued) {
  EXPECT_EXIT(write_through_slow_pipe(2 << 20, true), testing::ExitedWithCode(0), "");
}

std::size_t huge() {
  volatile std::size_t size = std::size_t{1} << 60;
  return size;
}

TEST_F(OutputDeathTest, ExhaustedMemoryNamesTheSizeAndAborts) {
  if (test_support::under_address_sanitizer) {
    GTEST_SKIP() << "the sanitizer replaces the allocator";
  }
  EXPECT_DEATH(
      {
        void* p = ::operator new(huge());
        std::printf("%p", p);
      },
      "^memory allocation of 1152921504606846976 bytes failed\n$");
  EXPECT_DEATH(
      {
        void* p = ::operator new(huge(), std::nothrow);
        std::printf("%p", p);
      },
      "^memory allocation of 1152921504606846976 bytes failed\n$");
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
