#include "leafpress/accumulate.h"

#include "common/unicode.h"

namespace leafpress {

bool add_line(Accumulator& acc, std::string_view line) {
  const ClassifiedLine classified = classify(line);
  // A block of whitespace only never stands alone: it opens the next block.
  if (acc.block_has_text && classified.kind != acc.prev_kind) {
    if (acc.prev_kind == LineKind::Code)
      print_code_block(acc.block, acc.buffers);
    else if (!print_doc_block(acc.block, acc.prev_module, acc.buffers))
      return false;
    acc.block.clear();
    acc.block_has_text = false;
  }
  acc.block += classified.text;
  acc.block += '\n';
  if (!acc.block_has_text) acc.block_has_text = !common::is_all_white_space(classified.text);
  acc.prev_kind = classified.kind;
  acc.prev_module = classified.module;
  return true;
}

bool end_of_input(Accumulator& acc) {
  if (acc.prev_kind == LineKind::Doc) return print_doc_block(acc.block, false, acc.buffers);
  print_code_block(acc.block, acc.buffers);
  return true;
}

}  // namespace leafpress
