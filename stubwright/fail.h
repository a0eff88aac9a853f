// How every failure that the user can cause ends a run: one line on standard
// output, the same stream as the skeleton, and status 1.
#pragma once

#include <string>
#include <string_view>

#include "common/output.h"

namespace stubwright {

inline constexpr int exit_failed = 1;

// Writes the message and "\n"; returns the status the run ends with.
[[nodiscard]] inline int fail(common::Output& out, std::string_view message) {
  std::string line(message);
  line += "\n";
  common::write_out(out, line);
  return exit_failed;
}

}  // namespace stubwright
