#include "leafpress/run.h"

#include "common/output.h"
#include "leafpress/accumulate.h"

namespace leafpress {

RunResult run(common::LineReader& input) {
  Accumulator acc;
  std::string_view lines;
  for (;;) {
    switch (common::read_lines(input, lines)) {
      case common::LineStatus::Line:
        if (!add_lines(acc, lines)) return {common::exit_abnormal, std::string(invalid_html_message)};
        break;
      case common::LineStatus::End:
        if (!end_of_input(acc)) return {common::exit_abnormal, std::string(invalid_html_message)};
        return {0, {}};
      case common::LineStatus::InvalidUtf8:
        return {common::exit_abnormal, std::string(common::invalid_utf8_message)};
      case common::LineStatus::ReadError:
        return {common::exit_abnormal, common::read_error_message(input.error)};
    }
  }
}

}  // namespace leafpress
