#include "leafpress/classify.h"

#include "common/scan.h"
#include "common/unicode.h"

namespace leafpress {
namespace {

namespace scan = common::scan;

// Length of the marker at the start of `rest`: "//! ", "/// ", "//!" or "///",
// tried in that order so that a marker takes the one space after it along;
// 0 when none is there.
std::size_t marker_length(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != '/' || rest[1] != '/' || (rest[2] != '!' && rest[2] != '/')) return 0;
  return rest.size() > 3 && rest[3] == ' ' ? 4 : 3;
}

std::size_t indent_length(std::string_view line) {
  // Spaces and tabs are nearly all the indentation there is, and printable
  // ASCII is never whitespace: the full set is looked up only past them, at
  // a control character or a byte from 0x7F up.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const scan::Block space = scan::splat(' ');
  const char* p = scan::find_first(begin, end, [=](scan::Block v) { return ~(v == space); });
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  const auto at = static_cast<std::size_t>(p - begin);
  if (p == end) return at;
  const unsigned char next = static_cast<unsigned char>(*p);
  if (next > ' ' && next < 0x7F) return at;
  return at + common::leading_white_space(line.substr(at));
}

}  // namespace

ClassifiedLine classify(std::string_view line) {
  const std::size_t indent = indent_length(line);
  if (indent == line.size()) return {LineKind::Code, line, false};
  const std::string_view rest = line.substr(indent);
  const std::size_t marker = marker_length(rest);
  if (marker == 0) return {LineKind::Code, line, false};
  // A module line has its "//!" in the very first column.
  const bool module = indent == 0 && rest[2] == '!';
  return {LineKind::Doc, rest.substr(marker), module};
}

const char* next_unplain(const char* p, const char* const end) {
  const scan::Block space = scan::splat(' '), line_feed = scan::splat('\n');
  const scan::Block del = scan::splat(0x7F), slash = scan::splat('/');
  return scan::find_first_rare(p, end, [=](scan::Block v) {
    // Signed: bytes from 0x80 up count as below the space too.
    return (scan::signed_less(v, space) & ~(v == line_feed)) | (v == del) | (v == slash);
  });
}

}  // namespace leafpress
