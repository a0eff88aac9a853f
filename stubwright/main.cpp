/*
 * Runs the program over standard input and output: the pattern is compiled before the input is
 * touched, and both ways out hand the same Output to end_process.
 */
#include <unistd.h>

#include "common/output.h"
#include "common/process.h"
#include "stubwright/header_pattern.h"
#include "stubwright/run.h"

int main() {
  common::Output out = common::output_to_fd(STDOUT_FILENO);
  common::start_process(out);
  const stubwright::HeaderPattern pattern = stubwright::prepare_header_pattern();
  if (!pattern.regex) common::end_process("stubwright", out, {common::exit_abnormal, pattern.error});
  common::LineReader input = common::line_reader_for_fd(STDIN_FILENO);
  common::end_process("stubwright", out, stubwright::run(pattern, input, out));
}
