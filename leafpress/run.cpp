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

}  // namespace

common::RunResult run(common::LineReader& input, common::Output& out) {
  Accumulator acc;
  BlockPrinter printer(out);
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
