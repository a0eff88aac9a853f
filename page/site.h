// One run of leafpress-page: a single page to standard output, or a whole
// site written into a folder. Returns the exit status; nothing here ends the
// process.
#pragma once

#include "page/cli.h"

namespace page {

inline constexpr int status_failed = 1;  // some input got no page, or output failed
inline constexpr int status_usage = 2;

int run_page(const Options& options);

}  // namespace page
