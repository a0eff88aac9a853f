// Decides for one input line whether it is documentation or code, and what it
// adds to its block. Inline: the accumulator classifies every line it cannot
// pass over, so the rules here are its own fast path too.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/scan.h"

namespace leafpress {

enum class LineKind { Code, Doc };

struct ClassifiedLine {
  LineKind kind = LineKind::Code;
  std::string_view text;  // what the line adds to its block, a piece of the line
  bool module = false;    // the line starts with "//!" in its very first column
};

// The indentation that starts at `at`, a byte that is neither printable ASCII
// nor a space or tab, as far as the Unicode White_Space set goes.
std::size_t indent_length_from(std::string_view line, std::size_t at);

// Length of the marker at the start of `rest`: "//! ", "/// ", "//!" or "///",
// tried in that order so that a marker takes the one space after it along;
// 0 when none is there.
inline std::size_t marker_length(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != '/' || rest[1] != '/' || (rest[2] != '!' && rest[2] != '/')) return 0;
  return rest.size() > 3 && rest[3] == ' ' ? 4 : 3;
}

inline std::size_t indent_length(std::string_view line) {
  namespace scan = common::scan;
  // Spaces and tabs are nearly all the indentation there is, and printable
  // ASCII is never whitespace: the full set is looked up only past them, at
  // a control character or a byte from 0x7F up.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* p = begin;
  if (end - p >= 16) {
    const scan::Block space = scan::splat(' ');
    p = scan::find_first(p, end, [=](scan::Block v) { return ~(v == space); });
  }
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  const auto at = static_cast<std::size_t>(p - begin);
  if (p == end) return at;
  const unsigned char next = static_cast<unsigned char>(*p);
  return next > ' ' && next < 0x7F ? at : indent_length_from(line, at);
}

// `line` is valid UTF-8 without its line end; the result points into it.
inline ClassifiedLine classify(std::string_view line) {
  const std::size_t indent = indent_length(line);
  if (indent == line.size()) return {LineKind::Code, line, false};
  const std::string_view rest = line.substr(indent);
  const std::size_t marker = marker_length(rest);
  if (marker == 0) return {LineKind::Code, line, false};
  // A module line has its "//!" in the very first column.
  const bool module = indent == 0 && rest[2] == '!';
  return {LineKind::Doc, rest.substr(marker), module};
}

// The first byte from p on that could make a line other than plain code
// ending in "\n" alone: "/" (a marker), a control character other than "\n"
// ("\r", tabs), or anything from 0x7F up (other whitespace); end when there
// is none. Every line of a stretch without such a byte is code.
inline const char* next_unplain(const char* p, const char* const end) {
  namespace scan = common::scan;
  const scan::Block space = scan::splat(' '), line_feed = scan::splat('\n');
  const scan::Block del = scan::splat(0x7F), slash = scan::splat('/');
  return scan::find_first_rare(p, end, [=](scan::Block v) {
    // Signed: bytes from 0x80 up count as below the space too.
    return (scan::signed_less(v, space) & ~(v == line_feed)) | (v == del) | (v == slash);
  });
}

}  // namespace leafpress
