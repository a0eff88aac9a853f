#include "leafpress/run.h"

#include <string>

#include "leafpress/accumulate.h"
#include "leafpress/block_printers.h"

namespace leafpress {
namespace {

// How a run ends once its blocks are printed, or printing one failed.
common::RunResult after_printing(bool printed, const common::Output& out) {
  if (out.error != 0) return common::write_failure(out);
  if (!printed) return {common::exit_abnormal, std::string(invalid_html_message)};
  return {};
}

// Hands the printer what the accumulator gives, a long text in pieces, giving
// each piece's input pages back once it is copied (or the reader's pages
// themselves): a line of many megabytes is then held once, in its block, not
// in the reader's buffer as well.
struct ReleasingPrinter {
  static constexpr bool shows_source = BlockPrinter::shows_source;
  static constexpr std::size_t piece = 64 << 10;
  BlockPrinter& printer;
  common::LineReader& input;

  template <class Append>
  void in_pieces(std::string_view text, Append append) {
    if (text.size() <= piece) return append(text);
    while (text.size() > piece) {
      append(text.substr(0, piece));
      common::release_taken(input, text.data() + piece);
      text.remove_prefix(piece);
    }
    append(text);
    common::release_taken(input, text.data() + text.size());
  }
  void append_code(std::string_view text) {
    in_pieces(text, [this](std::string_view p) { printer.append_code(p); });
  }
  void append_code_line(std::string_view text) {
    if (text.size() > piece) {
      append_code(text.substr(0, text.size() - piece));
      text.remove_prefix(text.size() - piece);
    }
    printer.append_code_line(text);
  }
  void append_doc(std::string_view text) {
    if (text.size() > piece) return append_long_doc(text);
    printer.append_doc(text);
  }
  // Out of line, so that the short lines' way stays lean.
  [[gnu::cold, gnu::noinline]] void append_long_doc(std::string_view text) {
    printer.doc_text.use_small_pages();
    // A block that starts with a line this long takes the line where it was
    // read: no copy, and no second set of pages to fault in.
    if (common::hand_over_line(input, text, printer.doc_text)) return;
    // As one append would: room for the whole text, not twice the block.
    printer.doc_text.reserve(printer.doc_text.size() + text.size());
    in_pieces(text, [this](std::string_view p) { printer.append_doc(p); });
  }
  bool finish_block(LineKind kind, bool module, std::size_t first_line) {
    return printer.finish_block(kind, module, first_line);
  }
};

}  // namespace

common::RunResult run(common::LineReader& input, common::Output& out) {
  Accumulator acc;
  BlockPrinter block_printer(out);
  ReleasingPrinter printer{block_printer, input};
  std::string_view lines;
  for (;;) {
    switch (common::read_lines(input, lines)) {
      case common::LineStatus::Read:
        if (const bool printed = add_lines(acc, lines, printer); !printed || out.error != 0)
          return after_printing(printed, out);
        break;
      case common::LineStatus::End:
        return after_printing(end_of_input(acc, printer), out);
      case common::LineStatus::InvalidUtf8:
        return {common::exit_abnormal, common::invalid_utf8_diagnostic(input)};
      case common::LineStatus::ReadError:
        return {common::exit_abnormal, common::read_error_message(input.error)};
    }
  }
}

}  // namespace leafpress
