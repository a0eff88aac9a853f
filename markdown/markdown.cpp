// The renderer's entry: preprocessing, the document's block parse, and the
// footnote section.
#include "markdown/document.h"
#include "markdown/footnote_section.h"
#include "markdown/preprocess.h"

namespace markdown {

void render(std::string_view text, std::string& out) {
  Document doc;
  const std::string_view document = preprocess(doc, text);
  if (document.empty()) return;
  // What is already in out belongs to no block of this document.
  const std::size_t base = out.size();
  // HTML runs a little longer than its Markdown; growing by doubling would copy it over and over.
  out.reserve(base + document.size() + document.size() / 4 + 64);
  parse_blocks(doc, out, document, 0, base);
  write_footnote_section(doc, out, base);
}

std::string render(std::string_view text) {
  std::string out;
  render(text, out);
  return out;
}

}  // namespace markdown
