// Placeholder entry point until the block parser lands.
#include "markdown/document.h"

namespace markdown {

void render(std::string_view text, std::string& out) {
  Document doc;
  if (text.empty()) return;
  parse_blocks(doc, out, text, 0);
}

std::string render(std::string_view text) {
  std::string out;
  render(text, out);
  return out;
}

}  // namespace markdown
