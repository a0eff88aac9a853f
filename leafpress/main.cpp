#include "common/output.h"
#include "leafpress/run.h"

int main() {
  common::start_process("leafpress");
  common::LineReader input = common::line_reader_for_fd(0);
  const leafpress::RunResult result = leafpress::run(input);
  if (result.status == common::exit_abnormal) common::abnormal_end(result.diagnostic);
  common::end_process(result.status);
}
