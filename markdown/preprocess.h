#pragma once

#include <string_view>

#include "markdown/document.h"

namespace markdown {

// The document text the block parse works on: link and footnote definitions
// taken out and stored in doc, tabs expanded, every line end an LF, and a
// final LF when the text is not empty. It is the input itself when nothing
// changes, or else held in doc. With newline_follows, the byte just past the
// input is a "\n" that is not part of it, and lends the final LF: a text that
// only lacks one is then still the input, read in place.
std::string_view preprocess(Document& doc, std::string_view input, bool newline_follows = false);

}  // namespace markdown
