#include "common/output.h"
#include "stubwright/header_pattern.h"
#include "stubwright/run.h"

int main() {
  common::start_process("stubwright");
  const stubwright::HeaderPattern pattern = stubwright::prepare_header_pattern();
  if (!pattern.regex) common::abnormal_end(pattern.error);
  common::LineReader input = common::line_reader_for_fd(0);
  const stubwright::RunResult result = stubwright::run(pattern, input);
  if (result.status == common::exit_abnormal) common::abnormal_end(result.diagnostic);
  common::end_process(result.status);
}
