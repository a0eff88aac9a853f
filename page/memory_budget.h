// Memory that the workers of a pass share: each reserves what its file will
// take at most before it begins, and gives it back when done, so that the
// files worked on at once hold no more than the budget together, however
// many workers there are. Reservations are granted in the order asked for,
// so that a large file is not left waiting behind a stream of small ones;
// a reservation larger than the budget waits until nothing else is held,
// then goes ahead alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace page {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : limit_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Waits until `bytes` fit beside what is held, then holds them.
  void reserve(std::uint64_t bytes);
  void release(std::uint64_t bytes);
  // Holds `bytes` for good, at once: what the run keeps of a file (its
  // tables) leaves that much less to the files to come.
  void keep(std::uint64_t bytes);

 private:
  std::uint64_t limit_;
  std::uint64_t held_ = 0;  // by the files at hand
  std::uint64_t kept_ = 0;
  std::uint64_t next_ticket_ = 0;  // the next to ask
  std::uint64_t serving_ = 0;      // the one whose turn it is
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Holds a reservation for as long as it lives.
class BudgetShare {
 public:
  BudgetShare(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) { budget_.reserve(bytes_); }
  ~BudgetShare() { budget_.release(bytes_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

 private:
  MemoryBudget& budget_;
  std::uint64_t bytes_;
};

// What the program's heap holds now, in use: to take from a budget what the
// run has kept so far.
std::uint64_t heap_in_use();

// The program's resident memory now; 0 when it cannot be read.
std::uint64_t resident_bytes();

// While it lives, looks at the program's resident memory every few
// milliseconds and, when it comes within an eighth of `bound`, gives back
// to the system what the heaps of all threads hold free: each worker's heap
// keeps what its files freed, which no budget sees. It looks less often
// while that gives back next to nothing.
class MemoryWatch {
 public:
  explicit MemoryWatch(std::uint64_t bound);
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace page
