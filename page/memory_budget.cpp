#include "page/memory_budget.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace page {

void MemoryBudget::reserve(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // Alone it goes ahead whatever it takes: kept bytes are never given back.
  changed_.wait(lock, [&] {
    return serving_ == ticket && (held_ == 0 || bytes <= limit_ - std::min(held_ + kept_, limit_));
  });
  held_ += bytes;
  ++serving_;
  lock.unlock();
  // The next in line may fit too.
  changed_.notify_all();
}

void MemoryBudget::release(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  changed_.notify_all();
}

void MemoryBudget::keep(std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  kept_ += bytes;
}

std::uint64_t resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0, resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &pages, &resident) == 2;
  std::fclose(statm);
  return read ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

MemoryWatch::MemoryWatch(std::uint64_t bound) {
  thread_ = std::thread([this, near = bound - bound / 8] {
    // A trim that gives back next to nothing (the free memory in pieces
    // among what is in use) makes the next wait longer: trimming takes
    // every heap's lock in turn.
    std::chrono::milliseconds wait(5);
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, wait, [this] { return stopping_; })) {
      const std::uint64_t before = resident_bytes();
      if (before <= near) {
        wait = std::chrono::milliseconds(5);
        continue;
      }
      malloc_trim(0);
      const bool gave = resident_bytes() + (1u << 20) < before;
      wait = gave ? std::chrono::milliseconds(5) : std::min(wait * 2, std::chrono::milliseconds(640));
    }
  });
}

MemoryWatch::~MemoryWatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

std::uint64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace page
