#include "bench/markdown/scaling.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>

namespace bench {
namespace {

double seconds_for(const std::function<void(std::string_view)>& run, std::string_view text, int repetitions) {
  double best = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

std::string size_text(std::size_t bytes) {
  char text[32];
  if (bytes >= (1u << 20)) std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  else std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / (1 << 10));
  return text;
}

}  // namespace

std::string repeat(std::string_view unit, std::size_t size) {
  std::string text;
  const std::size_t count = std::max<std::size_t>(1, size / unit.size());
  text.reserve(count * unit.size());
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

void fresh_memory_for_large_buffers() {
  // By default the allocator keeps freed buffers of up to 32 MB for reuse but
  // maps larger ones afresh each time, so a run at 8n would pay for page
  // faults that the run at n was spared. With one fixed threshold every large
  // buffer is new memory at every size, as in a process of its own.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

int print_scaling_table(const std::vector<Family>& families, const std::function<void(std::string_view)>& run,
                        std::size_t n, double goal_seconds, double max_ratio, double give_up_seconds) {
  fresh_memory_for_large_buffers();
  std::printf("%-44s %9s %10s %10s %10s %8s %8s\n", "family", "n", "t(n/8) s", "t(n) s", "t(8n) s", "n:n/8", "8n:n");
  int bad = 0;
  for (const Family& family : families) {
    const std::string small = family.make(n / 8), mid = family.make(n);
    // Tiny times are noise: repeat the small runs more.
    const double t_small = seconds_for(run, small, 7);
    const double t_mid = seconds_for(run, mid, 5);
    double t_big = -1;
    if (t_mid < give_up_seconds) {
      const std::string large = family.make(8 * n);
      t_big = seconds_for(run, large, 3);
    }
    const double ratio_low = t_small > 0 ? t_mid / t_small : 0;
    const double ratio_high = t_big >= 0 && t_mid > 0 ? t_big / t_mid : 0;
    // Below a few milliseconds a ratio is mostly noise.
    const bool measurable = t_big >= 0.005;
    const bool slow = t_mid > goal_seconds || t_big < 0 || (measurable && ratio_high > max_ratio);
    if (slow) ++bad;
    if (t_big >= 0) {
      std::printf("%-44s %9s %10.4f %10.4f %10.4f %8.1f %8.1f%s\n", family.name.c_str(), size_text(mid.size()).c_str(),
                  t_small, t_mid, t_big, ratio_low, ratio_high, slow ? "  <-- SLOW" : "");
    } else {
      std::printf("%-44s %9s %10.4f %10.4f %10s %8.1f %8s  <-- SLOW\n", family.name.c_str(),
                  size_text(mid.size()).c_str(), t_small, t_mid, "skipped", ratio_low, "-");
    }
    std::fflush(stdout);
  }
  return bad;
}

}  // namespace bench
