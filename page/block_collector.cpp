#include "page/block_collector.h"

#include "common/line_reader.h"

namespace page {
namespace {

// A code block shows its lines as written: the whitespace-only doc lines it
// may have taken in ("///") are part of the code a reader sees.
struct Collector {
  static constexpr bool shows_source = true;

  void append_code(std::string_view text) { block.text += text; }
  void append_code_line(std::string_view text) {
    block.text += text;
    block.text += '\n';
  }
  void append_doc(std::string_view text) { block.text += text; }
  bool finish_block(leafpress::LineKind kind, bool module, std::size_t first_line) {
    block.kind = kind;
    block.module = module;
    block.first_line = first_line;
    blocks.push_back(std::move(block));
    block = Block{};
    return true;
  }

  std::vector<Block>& blocks;
  Block block;
};

}  // namespace

CollectedBlocks collect_blocks(std::string_view source) {
  CollectedBlocks result;
  common::LineReader reader = common::line_reader_for_bytes(source);
  leafpress::Accumulator acc;
  Collector collector{result.blocks, {}};
  std::string_view lines;
  for (;;) {
    switch (common::read_lines(reader, lines)) {
      case common::LineStatus::Read:
        (void)leafpress::add_lines(acc, lines, collector);
        break;
      case common::LineStatus::End:
        (void)leafpress::end_of_input(acc, collector);
        return result;
      case common::LineStatus::InvalidUtf8:
      case common::LineStatus::ReadError:  // not from bytes in memory
        result.blocks.clear();
        result.bad_line = reader.bad_line;
        return result;
    }
  }
}

}  // namespace page
