// Storage for the search tables of one render: handed out from blocks that
// are all released together when the render ends. The first block is part of
// the owner, so a small text renders without allocating for its tables.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace markdown {

class TableArena {
 public:
  TableArena() = default;
  TableArena(const TableArena&) = delete;
  TableArena& operator=(const TableArena&) = delete;

  // Room for bytes, aligned for any table entry; it lives as long as the arena.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
      // Blocks grow with what has been asked for, so their count stays small.
      next_block_ = std::max(2 * next_block_, bytes);
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(next_block_));
      next_ = blocks_.back().get();
      end_ = next_ + next_block_;
    }
    void* const room = next_;
    next_ += bytes;
    return room;
  }

 private:
  static constexpr std::size_t first_size = 8192;
  alignas(std::max_align_t) std::byte first_[first_size];
  std::byte* next_ = first_;
  std::byte* end_ = first_ + first_size;
  std::size_t next_block_ = first_size;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace markdown
