// Times one operation on inputs of growing size and prints, per input family,
// how the time grows: a linear family takes about 8 times as long at 8n as at
// n, a quadratic one 64 times.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct Family {
  std::string name;
  // A text of about `size` bytes (never much more).
  std::function<std::string(std::size_t size)> make;
};

// The text `unit` repeated up to `size` bytes, whole units only (at least one).
std::string repeat(std::string_view unit, std::size_t size);

// Makes every large buffer fresh memory, whatever its size (print_scaling_table
// does this itself).
void fresh_memory_for_large_buffers();

// For each family, times `run` on texts of n/8, n and 8n bytes and prints a
// row: the three times and the ratios t(n)/t(n/8) and t(8n)/t(n). A family
// slower than `give_up_seconds` at n is not run at 8n. Returns the number of
// families whose ratio at 8n/n is above `max_ratio` or that took longer than
// `goal_seconds` at n.
int print_scaling_table(const std::vector<Family>& families, const std::function<void(std::string_view)>& run,
                        std::size_t n, double goal_seconds, double max_ratio = 12.0,
                        double give_up_seconds = 3.0);

}  // namespace bench
