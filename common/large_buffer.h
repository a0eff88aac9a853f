// Large buffers on transparent huge pages. A buffer of many megabytes is
// otherwise paid for with one page fault per 4 KiB the first time each page
// is written, and for a large block those faults cost more than the work.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;
inline constexpr std::size_t small_page_size = 4096;

// Advises huge pages for the whole pages within [data, data + size). Only
// advice: where the kernel declines, nothing changes but the speed.
inline void advise_huge_pages(void* data, std::size_t size) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + small_page_size - 1) & ~(small_page_size - 1);
  const std::uintptr_t end = (at + size) & ~(small_page_size - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Gives the whole pages within [begin, end) back to the system: the memory
// stops counting at once, and reading it afterwards yields zeros.
inline void release_pages(const void* begin, const void* end) {
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + small_page_size - 1) & ~(small_page_size - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(small_page_size - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

// text.reserve(capacity); a large buffer is advised onto huge pages before
// the text is copied into it.
inline void reserve_large(std::string& text, std::size_t capacity) {
  if (capacity <= text.capacity()) return;
  if (capacity < huge_page_size / 8) {
    text.reserve(capacity);
    return;
  }
  std::string grown;
  grown.reserve(capacity);
  advise_huge_pages(grown.data(), grown.capacity());
  grown.append(text);
  text.swap(grown);
}

}  // namespace common
