// Reading a file whole: the one way the page tool does it.
#pragma once

#include <string>

namespace page {

// Reads the rest of an open descriptor into text, which it replaces (sized
// from the file first when it is a regular file); false with the error's
// text when a read fails. The descriptor stays open.
bool read_all(int fd, std::string& text, std::string& error);

// Opens path, following links, and reads it whole.
bool read_whole_file(const std::string& path, std::string& text, std::string& error);

}  // namespace page
