// Markdown texts built to make a careless parser slow: deep nesting, long
// runs of one delimiter, many openers that never close, huge tables, many
// definitions. Each family makes a text of any requested size.
#pragma once

#include <vector>

#include "bench/markdown/scaling.h"

namespace bench {

std::vector<Family> pathological_markdown_families();

}  // namespace bench
