/*
 * Turns one input line into a skeleton or a one-line message. The line is matched, its trait path
 * looked up and the pieces rendered; the first step that fails picks the message and the status.
 */
#include "stubwright/run.h"

#include "stubwright/fail.h"
#include "stubwright/skeleton.h"
#include "stubwright/trait_catalogue.h"

namespace stubwright {
namespace {

int status_of(const HeaderPattern& pattern, std::string_view line, common::Output& out) {
  const std::optional<ImplHeader> header = match_header(pattern, line);
  if (!header) return fail(out, "Invalid impl line");
  const auto items = lookup(header->trait_path);
  if (!items) return fail(out, "Unknown trait name: " + std::string(header->trait_path));
  return render_skeleton(out, *header, *items);
}

}  // namespace

common::RunResult run(const HeaderPattern& pattern, common::LineReader& input, common::Output& out) {
  std::string_view line;
  int status = 0;
  switch (common::read_line(input, line)) {
    case common::LineStatus::Read:
      status = status_of(pattern, line, out);
      break;
    case common::LineStatus::End:
      status = fail(out, "Failed to read line");
      break;
    case common::LineStatus::InvalidUtf8:
      return {common::exit_abnormal, common::invalid_utf8_diagnostic(input)};
    case common::LineStatus::ReadError:
      return {common::exit_abnormal, common::read_error_message(input.error)};
  }
  // The helpers above return a status without looking at out.error, so a failed write is caught
  // here, after all writing, and replaces their status.
  if (out.error != 0) return common::write_failure(out);
  return {status, {}};
}

}  // namespace stubwright
