#include "stubwright/run.h"

#include "common/output.h"
#include "stubwright/skeleton.h"
#include "stubwright/trait_catalogue.h"

namespace stubwright {

int fail(std::string_view message) {
  std::string line(message);
  line += "\n";
  common::write_out(line);
  return exit_failed;
}

RunResult run(const HeaderPattern& pattern, common::LineReader& input) {
  std::string_view line;
  switch (common::read_line(input, line)) {
    case common::LineStatus::Line:
      break;
    case common::LineStatus::End:
      return {fail("Failed to read line"), {}};
    case common::LineStatus::InvalidUtf8:
      return {common::exit_abnormal, std::string(common::invalid_utf8_message)};
    case common::LineStatus::ReadError:
      return {common::exit_abnormal, common::read_error_message(input.error)};
  }
  const std::optional<ImplHeader> header = match_header(pattern, line);
  if (!header) return {fail("Invalid impl line"), {}};
  const auto items = lookup(header->trait_path);
  if (!items) return {fail("Unknown trait name: " + std::string(header->trait_path)), {}};
  return {render_skeleton(*header, *items), {}};
}

}  // namespace stubwright
