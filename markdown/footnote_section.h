#pragma once

#include <string>

#include "markdown/document.h"

namespace markdown {

// Appends the footnote section when at least one footnote was referenced;
// the document's output starts at base.
void write_footnote_section(Document& doc, std::string& out, std::size_t base);

}  // namespace markdown
