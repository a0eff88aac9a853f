/*
 * Keeps small buffers in malloc memory and moves them to a mapping of their own once 1 MB or more
 * is reserved. All growth ends in reserve, the one place that changes data_, capacity_ and
 * mapped_, which must agree because mapped_ decides how the memory is grown and released. A buffer
 * never shrinks or returns to malloc.
 */
#include "common/growable_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

#include "common/out_of_memory.h"

namespace common {
namespace {

// From this size on a buffer is mapped, in whole huge pages.
constexpr std::size_t mapped_from = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

GrowableText::~GrowableText() {
  if (mapped_) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
}

void GrowableText::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  if (capacity < mapped_from) {
    char* const grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr) out_of_memory(capacity);
    data_ = grown;
    capacity_ = capacity;
    return;
  }
  // A request for 3 MB gives a capacity of 4 MB.
  const std::size_t bytes = (capacity + huge_page - 1) / huge_page * huge_page;
  void* const mapped = mapped_ ? ::mremap(data_, capacity_, bytes, MREMAP_MAYMOVE)
                               : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) out_of_memory(bytes);
  ::madvise(mapped, bytes, huge_pages_ ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);  // only advice: declined, it costs speed alone
  // mremap brings the text along; only the first move out of malloc memory has to copy it and free
  // the old block.
  if (!mapped_) {
    if (size_ > 0) std::memcpy(mapped, data_, size_);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<char*>(mapped);
  capacity_ = bytes;
}

void GrowableText::use_small_pages() {
  if (!huge_pages_) return;
  huge_pages_ = false;
  if (mapped_) ::madvise(data_, capacity_, MADV_NOHUGEPAGE);
}

// Doubling keeps repeated small appends from growing the buffer each time.
void GrowableText::grow(std::size_t more) { reserve(std::max({size_ + more, 2 * capacity_, std::size_t{256}})); }

}  // namespace common
