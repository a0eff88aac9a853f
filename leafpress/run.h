// One whole run of leafpress over a line reader. Nothing here ends the
// process: the status (and the diagnostic of an abnormal end) is handed back.
#pragma once

#include <string>

#include "common/line_reader.h"

namespace leafpress {

struct RunResult {
  int status = 0;          // 0 or common::exit_abnormal
  std::string diagnostic;  // for an abnormal end: the text for standard error
};

// Reads to the end of input, writing each fragment as soon as its block ends.
RunResult run(common::LineReader& input);

}  // namespace leafpress
