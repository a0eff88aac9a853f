// Placeholder until the block parser lands.
#include "markdown/document.h"

namespace markdown {

void parse_blocks(Document& doc, std::string& out, std::string_view text, int depth) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  out.append("<p>");
  parse_inline(doc, out, text, depth + 1);
  out.append("</p>\n");
}

}  // namespace markdown
