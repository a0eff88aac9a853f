#pragma once

#include <string>

#include "markdown/document.h"

namespace markdown {

// Appends the footnote section when at least one footnote was referenced.
void write_footnote_section(Document& doc, std::string& out);

}  // namespace markdown
