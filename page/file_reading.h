// Reading a file whole, and bytes at a place of a file: the one way the
// page tool does each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

// Reads the rest of an open descriptor into text, which it replaces (sized
// from the file first when it is a regular file); false with the error's
// text when a read fails. The descriptor stays open.
bool read_all(int fd, std::string& text, std::string& error);

// Opens path, following links, and reads it whole.
bool read_whole_file(const std::string& path, std::string& text, std::string& error);

// All of `bytes` written at `offset`, or all `size` bytes read from there;
// false when the system fails or the file ends first.
bool write_at(int fd, std::string_view bytes, std::uint64_t offset);
bool read_at(int fd, char* data, std::size_t size, std::uint64_t offset);

}  // namespace page
