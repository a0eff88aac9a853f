// Text written to a file a piece at a time, so that a large file of the
// site (a crate's table, the search index) never stands whole in memory.
// Without a file the text is kept whole, for a caller that wants it so.
#pragma once

#include <string>

namespace page {

struct TextSink {
  int fd = -1;     // -1: the text stays in `text`
  std::string text;
  int error = 0;   // the errno of the first write that failed
};

// Writes out what is in the sink once it is large enough to be worth a write.
void spill(TextSink& sink);

// Writes out the rest: 0, or the errno of the first write that failed.
int finish(TextSink& sink);

}  // namespace page
