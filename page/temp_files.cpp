#include "page/temp_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace page {
namespace {

// A plain thread takes the signals rather than a handler, so that removing
// the files may lock, wait and allocate while the workers go on.
struct Temporary {
  int dir;
  std::string name;
  bool created;  // false while its worker is still creating it, outside the lock
};

std::mutex lock;
std::condition_variable created_or_gone;
std::vector<Temporary> open_temporaries;  // one per worker at most
bool stopping = false;

auto find_temporary(int dir, const std::string& name) {
  return std::find_if(open_temporaries.begin(), open_temporaries.end(),
                      [&](const Temporary& t) { return t.dir == dir && t.name == name; });
}

[[noreturn]] void remove_and_end(int number) {
  std::unique_lock guard(lock);  // held to the end: no worker creates another file
  stopping = true;
  // Files still being created are removed by their workers, who see
  // `stopping` once created; the end waits for them.
  std::erase_if(open_temporaries, [](const Temporary& t) {
    if (t.created) unlinkat(t.dir, t.name.c_str(), 0);
    return t.created;
  });
  created_or_gone.wait(guard, [] { return open_temporaries.empty(); });
  ::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  _exit(128 + number);  // not reached: the signal's default action ends the process
}

constexpr std::string_view temporary_prefix = ".leafpress-page-";
constexpr std::string_view temporary_suffix = ".tmp";

}  // namespace

std::string temporary_name(unsigned worker) {
  std::string name(temporary_prefix);
  name += std::to_string(getpid());
  name += '-';
  name += std::to_string(worker);
  name += temporary_suffix;
  return name;
}

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with(temporary_prefix) || !name.ends_with(temporary_suffix)) return false;
  name.remove_prefix(temporary_prefix.size());
  name.remove_suffix(temporary_suffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  return name.find_first_not_of("0123456789-") == std::string_view::npos && name.find('-', dash + 1) == std::string_view::npos;
}

void remove_temporaries_on_signal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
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
  {
    const std::lock_guard guard(lock);
    if (stopping) {
      errno = EINTR;
      return -1;
    }
    open_temporaries.push_back({dir, name, false});
  }
  // Created outside the lock, so that workers do not wait on each other.
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int saved = errno;
  const std::lock_guard guard(lock);
  const auto found = find_temporary(dir, name);
  if (fd >= 0 && !stopping) {
    found->created = true;
    return fd;
  }
  if (fd >= 0) {
    unlinkat(dir, name.c_str(), 0);
    close(fd);
  }
  open_temporaries.erase(found);
  created_or_gone.notify_all();
  errno = fd >= 0 ? EINTR : saved;
  return -1;
}

void forget_temporary(int dir, const std::string& name) {
  const std::lock_guard guard(lock);
  const auto found = find_temporary(dir, name);
  if (found != open_temporaries.end()) open_temporaries.erase(found);
}

}  // namespace page
