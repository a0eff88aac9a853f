#include "page/split_blocks.h"

#include <algorithm>

#include "common/unicode.h"

namespace page {

SplitResult split_blocks(std::string_view source) {
  SplitResult result;
  const std::size_t valid = common::valid_utf8_prefix(source);
  if (valid != source.size()) {
    result.bad_line = 1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() + valid, '\n'));
    return result;
  }
  using leafpress::LineKind;
  Block block;
  // The block's lines as written. A code block shows these: the
  // whitespace-only doc lines it may have taken in ("///") are part of the
  // code a reader sees, not blank lines.
  std::string lines;
  bool has_text = false;
  LineKind prev_kind = LineKind::Code;
  bool prev_module = false;
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < source.size()) {
    ++line_number;
    std::size_t nl = source.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? source.size() : nl + 1;
    std::size_t stop = nl == std::string_view::npos ? source.size() : nl;
    if (nl != std::string_view::npos && stop > at && source[stop - 1] == '\r') --stop;
    const std::size_t at_line = at;
    const leafpress::ClassifiedLine line = leafpress::classify(source.substr(at, stop - at));
    at = next;
    if (has_text && line.kind != prev_kind) {
      block.kind = prev_kind;
      block.module = prev_module;
      if (block.kind == LineKind::Code) block.text = std::move(lines);
      result.blocks.push_back(std::move(block));
      block = Block{};
      block.first_line = line_number;
      lines.clear();
      has_text = false;
    }
    if (!has_text && !common::is_all_white_space(line.text)) has_text = true;
    block.text += line.text;
    block.text += '\n';
    lines.append(source, at_line, stop - at_line);
    lines += '\n';
    prev_kind = line.kind;
    prev_module = line.module;
  }
  // The last block always makes a fragment; leafpress prints it with the
  // plain class, whatever its lines were.
  block.kind = prev_kind;
  block.module = false;
  if (block.kind == LineKind::Code) block.text = std::move(lines);
  result.blocks.push_back(std::move(block));
  return result;
}

}  // namespace page
