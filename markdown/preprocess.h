#pragma once

#include <span>
#include <string_view>

#include "markdown/document.h"

namespace markdown {

// The document text the block parse works on: link and footnote definitions
// taken out and stored in doc, tabs expanded, every line end an LF, and a
// final LF when the text is not empty. It is the input itself when nothing
// changes, or else held in doc.
std::string_view preprocess(Document& doc, std::string_view input);

// The same for an input that its caller gives up, the first `size` bytes of
// storage: the document text is written over it there, using the rest of
// storage as room to work in (a copy is made when that is too small), and the
// definitions keep copies of their texts.
std::string_view preprocess_in_place(Document& doc, std::span<char> storage, std::size_t size);

}  // namespace markdown
