// The renderer's entry: preprocessing, the document's block parse, and the
// footnote section.
#include "markdown/document.h"
#include "markdown/footnote_section.h"
#include "markdown/preprocess.h"

namespace markdown {
namespace {

void render_document(std::string_view input, std::string& out) {
  Document doc;
  const std::string text = preprocess(doc, input);
  if (text.empty()) return;
  parse_blocks(doc, out, text, 0);
  write_footnote_section(doc, out);
}

}  // namespace

void render(std::string_view text, std::string& out) {
  // The separator rule needs the document's own output to start empty.
  if (out.empty()) {
    render_document(text, out);
    return;
  }
  std::string html;
  render_document(text, html);
  out.append(html);
}

std::string render(std::string_view text) {
  std::string out;
  render_document(text, out);
  return out;
}

}  // namespace markdown
