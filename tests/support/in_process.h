// A whole program run in-process over bytes, its output kept in memory: for
// the tests and for the fuzz checks, which the tests run too.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/line_reader.h"
#include "common/output.h"
#include "common/process.h"

namespace test_support {

struct InProcessRun {
  std::string out;
  int status = -1;
  std::string diagnostic;
  bool operator==(const InProcessRun&) const = default;
};

// `run(reader, out)` is a program's run, e.g. leafpress::run.
template <class Run>
InProcessRun run_in_process(std::string_view input, Run&& run) {
  common::Output out = common::output_in_memory();
  common::LineReader reader = common::line_reader_for_bytes(input);
  common::RunResult result = std::forward<Run>(run)(reader, out);
  return {std::move(out.buffer), result.status, std::move(result.diagnostic)};
}

}  // namespace test_support
