// One whole run of stubwright over a line reader. Nothing here ends the
// process: the status (and the diagnostic of an abnormal end) is handed back.
#pragma once

#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "stubwright/header_pattern.h"

namespace stubwright {

inline constexpr int exit_failed = 1;

struct RunResult {
  int status = 0;          // 0, exit_failed, or common::exit_abnormal
  std::string diagnostic;  // for an abnormal end: the text for standard error
};

// Writes the message and "\n" to standard output; returns the status the run
// ends with.
[[nodiscard]] int fail(std::string_view message);

// Reads the first line only, and writes the skeleton or one message.
RunResult run(const HeaderPattern& pattern, common::LineReader& input);

}  // namespace stubwright
