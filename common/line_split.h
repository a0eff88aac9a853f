// Splitting the lines that read_lines hands over, for callers that take them
// many at a time: the "\n"s found sixty-four bytes at a time, and the start of
// the line that holds a byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/scan.h"

namespace common {

// The "\n"s of a text that ends with one, in order. Lines are short, so they
// are found 64 bytes at a time rather than searched for one by one.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text) : base_(text.data()), size_(text.size()) {
    if (size_ > 0) bits_ = load(0);
  }

  // Goes on from pos: the next "\n" found is the first at or after it.
  void seek(const char* pos) {
    const auto offset = static_cast<std::size_t>(pos - base_);
    at_ = offset / 64 * 64;
    bits_ = load(at_) & (~std::uint64_t{0} << (offset - at_));
  }

  // The next "\n"; there must be one left.
  const char* next() {
    while (bits_ == 0) {
      at_ += 64;
      bits_ = load(at_);
    }
    const int i = std::countr_zero(bits_);
    bits_ &= bits_ - 1;
    return base_ + at_ + i;
  }

 private:
  std::uint64_t load(std::size_t at) const {
    const scan::Block line_feed = scan::splat('\n');
    const auto is_line_feed = [=](scan::Block v) { return v == line_feed; };
    return scan::mask64_in(base_, base_ + at, base_ + size_, is_line_feed);
  }

  const char* base_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::uint64_t bits_ = 0;
};

// The start of the line that holds at, given that a line starts at from.
inline const char* line_start(const char* const from, const char* const at) {
  const scan::Block line_feed = scan::splat('\n');
  return scan::find_last_before(from, at, [=](scan::Block v) { return v == line_feed; });
}

}  // namespace common
