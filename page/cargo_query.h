// Asking cargo for the packages of a workspace.
#pragma once

#include <string>

#include "page/cargo_cli.h"

namespace page {

struct CargoAnswer {
  std::string json;       // cargo's metadata, when it gave it
  std::string error;      // what went wrong, cargo's own words included
  std::string note;       // said to the user even when all went well
  double seconds = 0;     // cargo's own time, all runs of it
};

// Runs `cargo metadata --format-version 1` (the program in $CARGO, as cargo
// sets it for a subcommand, else "cargo" on PATH): offline first, since the
// sources are usually there already; online again only when cargo says it
// needs the network and --offline was not given. Members alone need no
// resolution at all (--no-deps).
CargoAnswer ask_cargo(const CargoOptions& options);

}  // namespace page
