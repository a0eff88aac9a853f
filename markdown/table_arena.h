// Storage for the search tables of one render: handed out from blocks that
// are all released together when the render ends. The first block is part of
// the owner, so a small text renders without allocating for its tables.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace markdown {

class TableArena {
 public:
  TableArena() = default;
  TableArena(const TableArena&) = delete;
  TableArena& operator=(const TableArena&) = delete;

  // Room for bytes, aligned for any table entry; it lives as long as the
  // arena, or until it is released.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    // Large rooms are blocks of their own, so that a list that outgrows one
    // gives it back.
    if (bytes >= large) {
      large_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
      return large_.back().get();
    }
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
      small_.push_back(std::make_unique_for_overwrite<std::byte[]>(first_size));
      next_ = small_.back().get();
      end_ = next_ + first_size;
    }
    void* const room = next_;
    next_ += bytes;
    return room;
  }

  // Gives back a room of `bytes` that allocate handed out.
  void release(void* room, std::size_t bytes) {
    if (bytes < large) return;  // small rooms stay until the arena goes
    for (auto& block : large_) {
      if (block.get() != room) continue;
      block = std::move(large_.back());
      large_.pop_back();
      return;
    }
  }

 private:
  static constexpr std::size_t first_size = 8192;
  static constexpr std::size_t large = 1024;
  alignas(std::max_align_t) std::byte first_[first_size];
  std::byte* next_ = first_;
  std::byte* end_ = first_ + first_size;
  std::vector<std::unique_ptr<std::byte[]>> small_;
  std::vector<std::unique_ptr<std::byte[]>> large_;
};

}  // namespace markdown
