// A text buffer for blocks of any size, kept and reused for a whole run.
//
// A string grows by copying into fresh memory, so a block of many megabytes
// is written, and faulted in page by page, nearly twice over. Here a large
// buffer is a mapping of its own, on transparent huge pages, and grows by
// remapping the pages already written.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace common {

class GrowableText {
 public:
  GrowableText() = default;
  GrowableText(GrowableText&& other) noexcept;
  GrowableText& operator=(GrowableText&& other) noexcept;
  ~GrowableText();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {data_, size_}; }

  void clear() { size_ = 0; }
  // Room for at least `capacity` bytes; the text stays.
  void reserve(std::size_t capacity);
  // Large sizes on small pages from now on: a huge page is faulted in whole at
  // its first byte, which a caller filling the text while giving back its
  // source's pages cannot afford.
  void use_small_pages();
  // Gives up its own storage and takes from's, which is left empty: the text
  // is then the `size` bytes at `offset` in it, where they already stand, so
  // that a large text changes hands without a copy. Each keeps its choice of
  // pages.
  void take_storage(GrowableText& from, std::size_t offset, std::size_t size);
  // Shorter keeps the start; the bytes that a longer size adds hold anything.
  void resize(std::size_t size) {
    reserve(size);
    size_ = size;
  }
  void append(const char* text, std::size_t n) {
    if (n == 0) return;
    if (capacity_ - size_ < n) grow(n);
    std::memcpy(data_ + size_, text, n);
    size_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void assign(std::string_view text) {
    size_ = 0;
    append(text);
  }
  GrowableText& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  GrowableText& operator+=(char c) {
    append(&c, 1);
    return *this;
  }

 private:
  void grow(std::size_t more);
  void free_storage();
  void advise_pages();
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t lead_ = 0;  // storage before data_, unused since take_storage
  bool mapped_ = false;  // data_ is a mapping of its own, else from malloc
  bool huge_pages_ = true;
};

}  // namespace common
