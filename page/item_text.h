// A string of the item tables, which are kept for the whole run, a few per
// item: one pointer wide (std::string is four), its text on the heap behind
// its size, nothing at all when empty. Read as a std::string_view.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace page {

// The block is a 4-byte size followed by the characters, without a terminator. Each object owns
// its block alone. Views, iterators and substrings point into it and hold only as long as it
// lives, while str() and the + operators copy.
class ItemText {
 public:
  ItemText() = default;
  ItemText(std::string_view text) { assign(text); }  // NOLINT: as a std::string takes one
  ItemText(const std::string& text) : ItemText(std::string_view(text)) {}
  ItemText(const char* text) : ItemText(std::string_view(text)) {}
  ItemText(const ItemText& other) : ItemText(other.view()) {}
  // The source is left null, so it reads as empty and its destructor frees nothing.
  ItemText(ItemText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ItemText& operator=(const ItemText& other) {
    // The copy is built first and swapped in after, so this object keeps its old text if the
    // allocation throws.
    if (this != &other) *this = ItemText(other);
    return *this;
  }
  ItemText& operator=(ItemText&& other) noexcept {
    // The old block passes to the other object, which frees it when destroyed; after a move
    // assignment the source holds the former text, not an empty one.
    std::swap(block_, other.block_);
    return *this;
  }
  ~ItemText() { delete[] block_; }

  std::string_view view() const {
    if (block_ == nullptr) return {};
    std::uint32_t size = 0;
    // Copied out because reading a char buffer through a uint32_t pointer would break the aliasing
    // rules.
    std::memcpy(&size, block_, sizeof size);
    return {block_ + sizeof size, size};
  }
  operator std::string_view() const { return view(); }  // NOLINT: read where a string_view is
  bool empty() const { return block_ == nullptr; }
  std::size_t size() const { return view().size(); }
  std::string str() const { return std::string(view()); }
  const char* begin() const { return view().data(); }
  const char* end() const { return view().data() + view().size(); }
  std::size_t find(std::string_view what, std::size_t from = 0) const { return view().find(what, from); }
  std::size_t rfind(std::string_view what) const { return view().rfind(what); }
  bool starts_with(std::string_view what) const { return view().starts_with(what); }
  std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }

  friend bool operator==(const ItemText& a, const ItemText& b) { return a.view() == b.view(); }
  friend bool operator==(const ItemText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ItemText& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const ItemText& a, const std::string& b) { return a.view() == std::string_view(b); }
  friend std::string operator+(std::string a, const ItemText& b) { return a += b.view(); }
  friend std::string operator+(const ItemText& a, std::string_view b) { return a.str() += b; }
  friend std::string operator+(const ItemText& a, const char* b) { return a.str() += b; }
  friend std::string operator+(const char* a, const ItemText& b) { return std::string(a) += b.view(); }

 private:
  // Runs from constructors only, while block_ is still null, so it has no earlier block to free.
  void assign(std::string_view text) {
    if (text.empty()) return;
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    block_ = new char[sizeof size + text.size()];
    std::memcpy(block_, &size, sizeof size);
    std::memcpy(block_ + sizeof size, text.data(), text.size());
  }
  char* block_ = nullptr;
};

}  // namespace page
