#include "leafpress/classify.h"

#include "common/unicode.h"

namespace leafpress {
namespace {

// Tried in this order, so that a marker takes the one space after it along.
constexpr std::string_view doc_markers[] = {"//! ", "/// ", "//!", "///"};

}  // namespace

ClassifiedLine classify(std::string_view line) {
  const std::size_t indent = common::leading_white_space(line);
  if (indent == line.size()) return {LineKind::Code, line, false};
  const std::string_view rest = line.substr(indent);
  const bool module = line.starts_with("//!");
  for (const std::string_view marker : doc_markers)
    if (rest.starts_with(marker)) return {LineKind::Doc, rest.substr(marker.size()), module};
  return {LineKind::Code, line, module};
}

}  // namespace leafpress
