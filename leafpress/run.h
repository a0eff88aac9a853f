// One whole run of leafpress over a line reader. Nothing here ends the
// process: how the run ended is handed back.
#pragma once

#include "common/line_reader.h"
#include "common/output.h"
#include "common/process.h"

namespace leafpress {

// Reads to the end of input, writing each fragment as soon as its block ends.
// A failed write ends the run before more input is read.
common::RunResult run(common::LineReader& input, common::Output& out);

}  // namespace leafpress
