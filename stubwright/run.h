// One whole run of stubwright over a line reader. Nothing here ends the
// process: how the run ended is handed back.
#pragma once

#include "common/line_reader.h"
#include "common/output.h"
#include "common/process.h"
#include "stubwright/header_pattern.h"

namespace stubwright {

// Reads the first line only, and writes the skeleton or one message.
common::RunResult run(const HeaderPattern& pattern, common::LineReader& input, common::Output& out);

}  // namespace stubwright
