// The renderer's entry: preprocessing, the document's block parse, and the
// footnote section.
#include "common/large_buffer.h"
#include "markdown/document.h"
#include "markdown/footnote_section.h"
#include "markdown/preprocess.h"

namespace markdown {

namespace {

void render_document(Document& doc, std::string_view document, std::string& out) {
  if (document.empty()) return;
  // What is already in out belongs to no block of this document.
  const std::size_t base = out.size();
  // HTML runs up to about half as long again as its Markdown: room for that
  // at once, so a large text is not copied over as out grows. Pages of it
  // that are not written cost nothing.
  common::reserve_large(out, base + document.size() + document.size() / 2 + 64);
  parse_blocks(doc, out, document, 0, base);
  write_footnote_section(doc, out, base);
}

}  // namespace

void render(std::string_view text, std::string& out) {
  Document doc;
  render_document(doc, preprocess(doc, text), out);
}

void render_in_place(std::span<char> storage, std::size_t size, std::string& out) {
  Document doc;
  const std::string_view text = preprocess_in_place(doc, storage, size);
  // Definitions are copies once the input is rewritten; nothing else of the
  // text is read behind the parse.
  if (doc.input_rewritten) doc.release_from = storage.data();
  render_document(doc, text, out);
}

std::string render(std::string_view text) {
  std::string out;
  render(text, out);
  return out;
}

}  // namespace markdown
