// The block kinds, one file each. Every parser starts at a block start of the
// container text and returns the next block start; the ones that may refuse
// the line return npos without writing anything.
#pragma once

#include <cstddef>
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

// block_code.cpp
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
