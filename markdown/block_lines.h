// Line shapes the block parse recognises. All of them look at one line body
// (the bytes before its LF); "space" is the byte 0x20 only.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/scan.h"
#include "markdown/document.h"

namespace markdown::block {

// One line of a container text: body is [begin, end), next is the start of
// the following line (end + 1, or the text size when the line has no LF).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
  std::string_view body;
  bool has_line_end = false;
};

inline Line line_at(std::string_view text, std::size_t pos) {
  Line line;
  line.begin = pos;
  line.end = static_cast<std::size_t>(common::scan::find_byte(text.data() + pos, text.data() + text.size(), '\n') - text.data());
  line.has_line_end = line.end < text.size();
  line.next = line.has_line_end ? line.end + 1 : text.size();
  line.body = text.substr(pos, line.end - pos);
  return line;
}

// The end of the run of c that starts at i in body (i when there is none).
inline std::size_t run_end(std::string_view body, std::size_t i, char c) {
  // Most runs are empty, and most of the rest are in short lines.
  if (i == body.size() || body[i] != c) return i;
  if (body.size() - i < 16) {
    while (++i < body.size() && body[i] == c) {
    }
    return i;
  }
  namespace scan = common::scan;
  const scan::Block mark = scan::splat(c);
  const char* const end = body.data() + body.size();
  return static_cast<std::size_t>(scan::find_first(body.data() + i, end, [=](scan::Block v) { return ~(v == mark); }) -
                                  body.data());
}

// The start of the run of c that ends at end in body, at begin or after
// (end when there is none).
inline std::size_t run_start(std::string_view body, std::size_t begin, std::size_t end, char c) {
  if (end == begin || body[end - 1] != c) return end;
  if (end - begin < 16) {
    while (--end > begin && body[end - 1] == c) {
    }
    return end;
  }
  namespace scan = common::scan;
  const scan::Block mark = scan::splat(c);
  const char* const found =
      scan::find_last_before(body.data() + begin, body.data() + end, [=](scan::Block v) { return ~(v == mark); });
  return static_cast<std::size_t>(found - body.data());
}

inline std::size_t indentation(std::string_view body) { return run_end(body, 0, ' '); }

inline bool is_blank(std::string_view body) { return indentation(body) == body.size(); }

// Whether rest holds nothing but c and spaces; out of line, for the few
// lines that go on past a rule's third mark.
[[gnu::noinline]] inline bool only_byte_and_spaces(std::string_view rest, char c) {
  namespace scan = common::scan;
  const scan::Block mark = scan::splat(c), space = scan::splat(' ');
  const char* const end = rest.data() + rest.size();
  const auto other = [=](scan::Block v) { return ~((v == mark) | (v == space)); };
  const auto other_byte = [c](unsigned char b) { return b != static_cast<unsigned char>(c) && b != ' '; };
  return scan::find_first(rest.data(), end, other, other_byte) == end;
}

// 0 to 3 spaces, then at least three of one of * - _ with only spaces between
// and after them.
inline bool is_horizontal_rule(std::string_view body) {
  std::size_t i = 0;
  while (i < 3 && i < body.size() && body[i] == ' ') ++i;
  if (i == body.size()) return false;
  const char c = body[i];
  if (c != '*' && c != '-' && c != '_') return false;
  int count = 0;
  for (; i < body.size(); ++i) {
    if (body[i] == c) {
      if (++count == 3) break;
    } else if (body[i] != ' ') {
      return false;
    }
  }
  if (count < 3) return false;
  return ++i == body.size() || only_byte_and_spaces(body.substr(i), c);
}

// A run of = (level 1) or - (level 2) at the very start, then only spaces;
// 0 when the line is no underline.
inline int setext_level(std::string_view body) {
  if (body.empty() || (body[0] != '=' && body[0] != '-')) return 0;
  const std::size_t i = run_end(body, run_end(body, 1, body[0]), ' ');
  if (i != body.size()) return 0;
  return body[0] == '=' ? 1 : 2;
}

// The length of the quote marker (0 to 3 spaces, '>', one optional space),
// or 0 when the line has none.
inline std::size_t quote_marker(std::string_view body) {
  std::size_t i = 0;
  while (i < 3 && i < body.size() && body[i] == ' ') ++i;
  if (i == body.size() || body[i] != '>') return 0;
  ++i;
  if (i < body.size() && body[i] == ' ') ++i;
  return i;
}

// 0 to 3 spaces, then three or more backticks or tildes: the shape that list
// items watch for, whatever follows the run.
inline bool has_fence_shape(std::string_view body) {
  std::size_t i = 0;
  while (i < 3 && i < body.size() && body[i] == ' ') ++i;
  if (i == body.size() || (body[i] != '`' && body[i] != '~')) return false;
  return run_end(body, i, body[i]) - i >= 3;
}

enum class ListKind { bullet, ordered };

struct ListMarker {
  std::size_t indent = 0;  // spaces before the marker
  std::size_t length = 0;  // spaces, marker bytes and the one space after; 0: no marker
  ListKind kind = ListKind::bullet;
};

// A bullet marker (tried first) or an ordered marker at the start of the line.
inline ListMarker list_marker(std::string_view body) {
  ListMarker marker;
  std::size_t i = 0;
  while (i < 3 && i < body.size() && body[i] == ' ') ++i;
  marker.indent = i;
  if (i + 1 < body.size() && (body[i] == '*' || body[i] == '+' || body[i] == '-') && body[i + 1] == ' ') {
    marker.length = i + 2;
    marker.kind = ListKind::bullet;
    return marker;
  }
  std::size_t j = i;
  while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
  if (j > i && j + 1 < body.size() && body[j] == '.' && body[j + 1] == ' ') {
    marker.length = j + 2;
    marker.kind = ListKind::ordered;
  }
  return marker;
}

}  // namespace markdown::block
