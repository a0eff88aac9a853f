/*
 * Keeps growing text in malloc storage while small and in an anonymous mapping once a request
 * reaches 1 MiB; from then on it grows by mremap. Appends reach reserve through grow, and reserve
 * either leaves enough room or ends the process in out_of_memory. The allocation starts lead_
 * bytes before data_ and is lead_ + capacity_ long, so freeing, remapping and advising all work
 * from that pair.
 */
#include "common/growable_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/out_of_memory.h"

namespace common {
namespace {

// From this size on a buffer is mapped, in whole huge pages.
constexpr std::size_t mapped_from = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

GrowableText::GrowableText(GrowableText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      lead_(std::exchange(other.lead_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      huge_pages_(other.huge_pages_) {}

GrowableText& GrowableText::operator=(GrowableText&& other) noexcept {
  // Without this, a self-move would free the storage and then keep the dangling pointer.
  if (this == &other) return *this;
  free_storage();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  lead_ = std::exchange(other.lead_, 0);
  mapped_ = std::exchange(other.mapped_, false);
  huge_pages_ = other.huge_pages_;
  return *this;
}

GrowableText::~GrowableText() { free_storage(); }

void GrowableText::free_storage() {
  if (mapped_) {
    ::munmap(data_ - lead_, lead_ + capacity_);
  } else {
    std::free(data_ == nullptr ? nullptr : data_ - lead_);
  }
}

// Only advice: declined, it costs speed alone.
void GrowableText::advise_pages() {
  if (mapped_) ::madvise(data_ - lead_, lead_ + capacity_, huge_pages_ ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

void GrowableText::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  if (!mapped_ && capacity < mapped_from) {
    char* const grown = static_cast<char*>(std::realloc(data_ == nullptr ? nullptr : data_ - lead_, lead_ + capacity));
    if (grown == nullptr) out_of_memory(lead_ + capacity);
    data_ = grown + lead_;
    capacity_ = capacity;
    return;
  }
  if (!mapped_) {
    // The text moves to the start of the mapping: what stood before it is not kept.
    const std::size_t bytes = (capacity + huge_page - 1) / huge_page * huge_page;
    void* const mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) out_of_memory(bytes);
    ::madvise(mapped, bytes, huge_pages_ ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);  // before the text is copied in
    // Only size_ bytes are carried over, so a caller that fills data() directly must resize first,
    // as make_room does.
    if (size_ > 0) std::memcpy(mapped, data_, size_);
    std::free(data_ == nullptr ? nullptr : data_ - lead_);
    data_ = static_cast<char*>(mapped);
    capacity_ = bytes;
    lead_ = 0;
    mapped_ = true;
    return;
  }
  // With lead_ 5000 and a capacity of 2 MiB asked for, this rounds up to 4 MiB, of which 4189304
  // bytes become capacity_.
  const std::size_t bytes = (lead_ + capacity + huge_page - 1) / huge_page * huge_page;
  void* const mapped = ::mremap(data_ - lead_, lead_ + capacity_, bytes, MREMAP_MAYMOVE);
  if (mapped == MAP_FAILED) out_of_memory(bytes);
  data_ = static_cast<char*>(mapped) + lead_;
  capacity_ = bytes - lead_;
  advise_pages();
}

void GrowableText::use_small_pages() {
  if (!huge_pages_) return;
  huge_pages_ = false;
  advise_pages();
}

void GrowableText::take_storage(GrowableText& from, std::size_t offset, std::size_t size) {
  // The move below overwrites huge_pages_ with from's choice.
  const bool own_choice = huge_pages_;
  *this = std::move(from);
  huge_pages_ = own_choice;
  data_ += offset;
  lead_ += offset;
  // What lead_ gains capacity_ loses, so their sum still spans the whole allocation.
  capacity_ -= offset;
  size_ = size;
  // from keeps its flag through the move, so it still tells how these pages were advised.
  if (own_choice != from.huge_pages_) advise_pages();
}

// Doubling keeps repeated small appends cheap: 10 bytes onto 250 of 256 asks for 512, not 260.
void GrowableText::grow(std::size_t more) { reserve(std::max({size_ + more, 2 * capacity_, std::size_t{256}})); }

}  // namespace common
