// Copies of short texts that live as long as one render: definitions' labels,
// destinations and titles when the input is written over, and footnote
// bodies. They are packed into a few growing blocks, not one allocation each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace markdown {

class TextStore {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return text;
    char* const copy = room(text.size());
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

  // Room for n bytes in one piece, for the caller to fill.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - next_) < n) add_block(n);
    char* const at = next_;
    next_ += n;
    return at;
  }

 private:
  void add_block(std::size_t at_least) {
    block_size_ = std::min(block_size_ * 2, max_block);
    const std::size_t size = std::max(block_size_, at_least);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    end_ = next_ + size;
  }

  static constexpr std::size_t max_block = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 512;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace markdown
