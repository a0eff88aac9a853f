/*
 * Connects standard input and output to one run, whose result, failures included, goes to
 * end_process.
 */
#include <unistd.h>

#include "common/output.h"
#include "common/process.h"
#include "leafpress/run.h"

int main() {
  common::Output out = common::output_to_fd(STDOUT_FILENO);
  common::start_process(out);
  common::LineReader input = common::line_reader_for_fd(STDIN_FILENO);
  common::end_process("leafpress", out, leafpress::run(input, out));
}
