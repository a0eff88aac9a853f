// The memory budget the workers of a site share: what is held at once stays
// within it, a reservation larger than the budget goes ahead alone, and a
// reservation waiting for room is not passed by later ones.
#include "page/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(MemoryBudget, WhatIsHeldAtOnceStaysWithinTheBudget) {
  page::MemoryBudget budget(100);
  std::atomic<int> held{0}, most{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int k = 0; k < 50; ++k) {
        const int bytes = 10 + 10 * ((w + k) % 5);  // 10 to 50
        const page::BudgetShare share(budget, static_cast<std::uint64_t>(bytes));
        const int now = held += bytes;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::yield();
        held -= bytes;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_LE(most.load(), 100);
}

TEST(MemoryBudget, ALargeReservationGoesAheadAloneAndIsNotPassed) {
  page::MemoryBudget budget(100);
  std::mutex order_lock;
  std::vector<int> order;
  const auto note = [&](int who) {
    const std::lock_guard lock(order_lock);
    order.push_back(who);
  };
  budget.reserve(60);
  // Larger than the budget: it waits for the 60 to go, then holds it all.
  std::thread large([&] {
    const page::BudgetShare share(budget, 150);
    note(1);
    std::this_thread::sleep_for(50ms);
    note(2);
  });
  std::this_thread::sleep_for(100ms);
  // Small enough to fit beside the 60, but asked for after the large one.
  std::thread small([&] {
    const page::BudgetShare share(budget, 10);
    note(3);
  });
  std::this_thread::sleep_for(50ms);
  {
    const std::lock_guard lock(order_lock);
    EXPECT_TRUE(order.empty());
  }
  budget.release(60);
  large.join();
  small.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
