// Runs another program (cargo) and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace page {

struct CommandResult {
  std::string out;
  std::string err;
  int status = -1;       // the exit status; -1 after a signal or when it could not start
  std::string failure;   // why it could not start or was not waited for
};

// Runs argv[0], found on PATH, in the current folder, with standard input
// closed to it (/dev/null).
CommandResult run_command(const std::vector<std::string>& argv);

}  // namespace page
