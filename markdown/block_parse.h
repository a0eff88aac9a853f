// The block kinds, one file each. Every parser starts at a block start of the
// container text and returns the next block start; the ones that may refuse
// the line return npos without writing anything.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "markdown/block_lines.h"
#include "markdown/document.h"

namespace markdown::block {

// The line feed that comes before a block when its container's output
// already holds one.
inline void write_separator(const Document& doc, std::string& out) {
  if (out.size() > doc.block_base) out.push_back('\n');
}

// blocks.cpp. A container's text, what it takes from the text around it less
// its markers and indentation: never longer than what it takes, and nothing
// reads what it took again. So where that text is the renderer's own, the
// container's text is written over it, behind the reading; elsewhere it is a
// copy in the buffer given.
struct TakenText {
  std::string* buffer;
  char* in_place = nullptr;  // where the text is written over its source
  std::size_t size = 0;

  void start(const Document& doc, std::string_view source, std::size_t pos);
  void append(std::string_view source, std::size_t pos, std::size_t n) {
    if (in_place != nullptr) {
      std::memmove(in_place + size, source.data() + pos, n);
    } else {
      buffer->append(source, pos, n);
    }
    size += n;
  }
  void push_back(char c) {
    if (in_place != nullptr) {
      in_place[size] = c;
    } else {
      buffer->push_back(c);
    }
    ++size;
  }
  std::string_view view() const { return in_place != nullptr ? std::string_view(in_place, size) : *buffer; }
  // Once parsed: source[from, to), or the copy, goes back to the system where
  // it is large.
  void give_back(Document& doc, std::string_view source, std::size_t from, std::size_t to, int depth);
};

// block_code.cpp// block_code.cpp
std::size_t parse_fenced_code(const Document& doc, std::string& out, std::string_view text, const Line& line);
std::size_t parse_indented_code(const Document& doc, std::string& out, std::string_view text, std::size_t pos);

// block_quote.cpp
std::size_t parse_quote(Document& doc, std::string& out, std::string_view text, std::size_t pos, int depth);

// block_tables.cpp
std::size_t parse_table(Document& doc, std::string& out, std::string_view text, const Line& line, int depth);

// block_lists.cpp
bool can_start_item(std::string_view text, const Line& line);
std::size_t parse_list(Document& doc, std::string& out, std::string_view text, std::size_t pos,
                       const ListMarker& marker, int depth);

}  // namespace markdown::block
