#include "page/memory_budget.h"

#include <malloc.h>

#include <algorithm>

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

std::uint64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace page
