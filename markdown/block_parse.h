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

// blocks.cpp. A container's text is a copy of what it takes from the text
// around it, which is never read again: text[from, to) goes back to the
// system where that text is the renderer's own, and is a large stretch (the
// text is then left holding anything there).
inline constexpr std::size_t taken_text_worth_giving = std::size_t{1} << 20;
void give_back_taken_text(Document& doc, std::string_view text, std::size_t from, std::size_t to, int depth);
// A container's own text, once parsed: large, it goes back too.
void give_back_container_text(std::string& text);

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
