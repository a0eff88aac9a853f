// The page tool's one way of spreading work over threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace page {

// The threads a run uses: as many as asked, or one per core.
inline unsigned jobs_or_cores(unsigned jobs) {
  return jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
}

// Runs `work(worker, n)` for every n below `count` on at most `jobs` threads
// (never more than there is work for), each taking the next n as it is free.
template <typename Work>
void in_parallel(std::size_t count, unsigned jobs, const Work& work) {
  std::atomic<std::size_t> next{0};
  jobs = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, jobs), std::max<std::size_t>(1, count)));
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t n; (n = next.fetch_add(1)) < count;) work(w, n);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace page
