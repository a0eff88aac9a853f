// Storage for the search tables of one render: handed out from blocks that
// are all released together when the render ends. The first block is part of
// the owner, so a small text renders without allocating for its tables.
#pragma once

#include <cstddef>
#include <new>

namespace markdown {

class TableArena {
 public:
  TableArena() = default;
  TableArena(const TableArena&) = delete;
  TableArena& operator=(const TableArena&) = delete;
  // The blocks are chained through their headers, so an arena that made
  // none, as most do, has nothing to walk or free.
  ~TableArena() {
    for (Block* list : {small_, large_}) {
      while (list != nullptr) {
        Block* const next = list->next;
        ::operator delete(list);
        list = next;
      }
    }
  }

  // Room for bytes, aligned for any table entry; it lives as long as the
  // arena, or until it is released.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    // Mostly a few bytes more of the current block.
    if (bytes < large && static_cast<std::size_t>(end_ - next_) >= bytes) [[likely]] {
      void* const room = next_;
      next_ += bytes;
      return room;
    }
    return allocate_block(bytes);
  }

  // Gives back a room of `bytes` that allocate handed out.
  void release(void* room, std::size_t bytes) {
    if (bytes < large) return;  // small rooms stay until the arena goes
    Block* const block = static_cast<Block*>(room) - 1;
    (block->before != nullptr ? block->before->next : large_) = block->next;
    if (block->next != nullptr) block->next->before = block->before;
    ::operator delete(block);
  }

 private:
  // Heads a block; its room follows, aligned as the header's size is.
  struct alignas(std::max_align_t) Block {
    Block* next;
    Block* before;
  };

  // A room that needs a block of its own or a new small block.
  [[gnu::noinline]] void* allocate_block(std::size_t bytes) {
    // Large rooms are blocks of their own, so that a list that outgrows one
    // gives it back.
    Block*& list = bytes >= large ? large_ : small_;
    const std::size_t room = bytes >= large ? bytes : first_size;
    auto* const block = new (::operator new(sizeof(Block) + room)) Block{list, nullptr};
    if (list != nullptr) list->before = block;
    list = block;
    auto* const start = reinterpret_cast<std::byte*>(block + 1);
    if (bytes < large) {
      next_ = start + bytes;
      end_ = start + first_size;
    }
    return start;
  }

  static constexpr std::size_t first_size = 8192;
  static constexpr std::size_t large = 1024;
  alignas(std::max_align_t) std::byte first_[first_size];
  std::byte* next_ = first_;
  std::byte* end_ = first_ + first_size;
  Block* small_ = nullptr;
  Block* large_ = nullptr;
};

}  // namespace markdown
