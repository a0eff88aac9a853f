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
constexpr std::size_t amplified_output = 16;  // output bytes per input byte

double seconds_to_render(const std::string& text, std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  out.clear();
  markdown::render(text, out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The input as a pattern: "open\x01middle\x01close" stands for k opens, the
// middle and k closes; anything else for itself repeated.
std::string grown_pattern(std::string_view input, std::size_t size) {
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

std::string check_markdown_scaling(std::string_view input) {
  if (input.empty() || input.size() > 512) return {};
  const std::string small = grown_pattern(input, small_size), large = grown_pattern(input, 8 * small_size);
  std::string out;
  double t_small = seconds_to_render(small, out);
  const std::size_t out_small = out.size();
  // Every use of a reference repeats its definition's destination and title,
  // so a pattern can make the output grow with the square of the input; the
  // time then follows the output, which is no fault of the parser. Such
  // patterns are left out.
  if (out_small > amplified_output * small.size()) return {};
  double t_large = seconds_to_render(large, out);
  const std::size_t out_large = out.size();
  // Linear in what is read and written: the time grows about as much as the
  // bytes in and out together (8 times when the output grows like the input),
  // a quadratic pass some 8 times more. Only a ratio that stays high over
  // repeated timing counts, so a busy machine is not taken for a slow renderer.
  const double bytes_ratio =
      static_cast<double>(large.size() + out_large) / static_cast<double>(small.size() + out_small);
  const double suspect_ratio = bytes_ratio * 30.0 / 8.0;
  constexpr double floor_seconds = 0.02;
  if (t_large < floor_seconds || t_large < suspect_ratio * t_small) return {};
  for (int i = 0; i < 3; ++i) {
    t_small = std::min(t_small, seconds_to_render(small, out));
    t_large = std::min(t_large, seconds_to_render(large, out));
  }
  if (t_large < floor_seconds || t_large < suspect_ratio * t_small) return {};
  // One more step of 8: a real super-linear pass grows faster again, while a
  // one-time jump (the code switching strategy at some size, whose costs the
  // fuzzing instrumentation weighs differently) does not.
  const std::string larger = grown_pattern(input, 64 * small_size);
  const double t_larger = seconds_to_render(larger, out);
  const double step_ratio = static_cast<double>(larger.size() + out.size()) / static_cast<double>(large.size() + out_large);
  if (t_larger < step_ratio * 30.0 / 8.0 * t_large) return {};
  char text[240];
  std::snprintf(text, sizeof text, "super-linear: %zu bytes took %.4f s, %zu bytes %.4f s, %zu bytes %.4f s",
                small.size(), t_small, large.size(), t_large, larger.size(), t_larger);
  return text;
}

}  // namespace fuzz_checks
