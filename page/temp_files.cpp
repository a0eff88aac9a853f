#include "page/temp_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace page {
namespace {

// A plain thread takes the signals rather than a handler, so that removing
// the files may lock, allocate and run while the workers go on.
std::mutex lock;
std::vector<std::pair<int, std::string>> open_temporaries;  // one per worker at most

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void remove_and_end(int number) {
  lock.lock();  // held to the end: no worker creates another file
  for (const auto& [dir, name] : open_temporaries) unlinkat(dir, name.c_str(), 0);
  ::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  _exit(128 + number);  // not reached: the signal's default action ends the process
}

}  // namespace

void remove_temporaries_on_signal() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Detached: it waits for as long as the process lives.
  std::thread([set] {
    int number = 0;
    while (sigwait(&set, &number) != 0) {
    }
    remove_and_end(number);
  }).detach();
}

int create_temporary(int dir, const std::string& name) {
  const std::lock_guard guard(lock);
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) open_temporaries.emplace_back(dir, name);
  return fd;
}

void forget_temporary(int dir, const std::string& name) {
  const std::lock_guard guard(lock);
  const auto found = std::find(open_temporaries.begin(), open_temporaries.end(), std::pair(dir, name));
  if (found != open_temporaries.end()) open_temporaries.erase(found);
}

}  // namespace page
