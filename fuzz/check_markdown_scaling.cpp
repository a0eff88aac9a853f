#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/checks.h"
#include "markdown/markdown.h"

namespace fuzz_checks {
namespace {

constexpr char part_separator = '\x01';
constexpr std::size_t small_size = 32 * 1024;

// The input as a pattern: "open\x01middle\x01close" stands for k opens, the
// middle and k closes; anything else for itself repeated.
std::string grown(std::string_view input, std::size_t size) {
  const std::size_t first = input.find(part_separator);
  const std::size_t second = first == std::string_view::npos ? first : input.find(part_separator, first + 1);
  std::string text;
  if (second == std::string_view::npos) {
    while (text.size() < size) text += input;
    return text;
  }
  const std::string_view open = input.substr(0, first), middle = input.substr(first + 1, second - first - 1),
                         close = input.substr(second + 1);
  if (open.size() + close.size() == 0) return std::string(middle);
  const std::size_t k = std::max<std::size_t>(1, size / (open.size() + close.size()));
  for (std::size_t i = 0; i < k; ++i) text += open;
  text += middle;
  for (std::size_t i = 0; i < k; ++i) text += close;
  return text;
}

double seconds_to_render(const std::string& text, std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  out.clear();
  markdown::render(text, out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string check_markdown_scaling(std::string_view input) {
  if (input.empty() || input.size() > 512) return {};
  const std::string small = grown(input, small_size), large = grown(input, 8 * small_size);
  std::string out;
  double t_small = seconds_to_render(small, out), t_large = seconds_to_render(large, out);
  // Linear is a ratio near 8, quadratic near 64; only a ratio that stays high
  // over repeated timing counts, so a busy machine is not taken for a slow
  // renderer.
  constexpr double suspect_ratio = 30, floor_seconds = 0.02;
  if (t_large < floor_seconds || t_large < suspect_ratio * t_small) return {};
  for (int i = 0; i < 3; ++i) {
    t_small = std::min(t_small, seconds_to_render(small, out));
    t_large = std::min(t_large, seconds_to_render(large, out));
  }
  if (t_large < floor_seconds || t_large < suspect_ratio * t_small) return {};
  char text[160];
  std::snprintf(text, sizeof text, "super-linear: %zu bytes took %.4f s, %zu bytes %.4f s (ratio %.0f)", small.size(),
                t_small, large.size(), t_large, t_large / t_small);
  return text;
}

}  // namespace fuzz_checks
