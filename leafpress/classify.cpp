#include "leafpress/classify.h"

#include "common/unicode.h"

namespace leafpress {
namespace {

// Length of the marker at the start of `rest`: "//! ", "/// ", "//!" or "///",
// tried in that order so that a marker takes the one space after it along;
// 0 when none is there.
std::size_t marker_length(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != '/' || rest[1] != '/' || (rest[2] != '!' && rest[2] != '/')) return 0;
  return rest.size() > 3 && rest[3] == ' ' ? 4 : 3;
}

std::size_t indent_length(std::string_view line) {
  // Spaces and tabs are nearly all the indentation there is; the full set
  // takes over at the first other character.
  std::size_t at = 0;
  while (line.size() - at >= 8 && line.compare(at, 8, "        ") == 0) at += 8;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at == line.size()) return at;
  const unsigned char next = static_cast<unsigned char>(line[at]);
  if (next > ' ' && next < 0x7F) return at;  // printable ASCII is never whitespace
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

}  // namespace leafpress
