// The renderer's entry: preprocessing, the document's block parse, and the
// footnote section.
#include <algorithm>
#include <bit>

#include "common/large_buffer.h"
#include "markdown/document.h"
#include "markdown/footnote_section.h"
#include "markdown/markdown.h"
#include "markdown/preprocess.h"

namespace markdown {

namespace {

// Beyond this the room is only half as much again as the text.
constexpr std::size_t max_extra_room = std::size_t{1} << 30;

// input_size: the text before definitions were taken out of it; their
// footnotes come back as HTML after the document.
void render_document(Document& doc, std::string_view document, std::size_t input_size, std::string& out) {
  if (document.empty()) return;
  // What is already in out belongs to no block of this document.
  const std::size_t base = out.size();
  // HTML mostly runs up to half as long again as its Markdown, and some
  // texts (links, tables, footnotes) make three or four times as much: room
  // for that at once, since growing would copy a large text over and hold
  // both copies. Pages of it that are not written cost nothing.
  const std::size_t n = std::max(document.size(), input_size);
  common::reserve_large(out, base + n + n / 2 + std::min(n * 3, max_extra_room) + 64);
  start_html_pages(doc.html_pages, out, base, document, n);
  parse_blocks(doc, out, document, 0, base);
  stop_html_foresight(doc.html_pages, !doc.referenced_footnotes.empty());
  // Footnote bodies are copies: the text is done with.
  if (doc.release_from != nullptr) common::release_pages(doc.release_from, document.data() + document.size());
  write_footnote_section(doc, out, base);
}

}  // namespace

void render(std::string_view text, std::string& out) {
  Document doc;
  render_document(doc, preprocess(doc, text), text.size(), out);
}

void render_in_place(std::span<char> storage, std::size_t size, std::string& out) {
  Document doc;
  const std::string_view text = preprocess_in_place(doc, storage, size);
  // Definitions are copies once the input is rewritten; nothing else of the
  // text is read behind the parse.
  if (doc.input_rewritten) {
    doc.release_from = storage.data();
    // The HTML grows a huge page at a time, so the text goes in steps
    // smaller than that while one is large against the text: about a
    // sixteenth of it, in as many system calls.
    doc.release_step = std::clamp(std::bit_ceil(size / 16), std::size_t{64} << 10, common::huge_page_size);
    doc.given_storage = {storage.data(), storage.size()};
    // What the text no longer fills, where definitions stood, goes at once.
    common::release_pages(text.data() + text.size(), storage.data() + storage.size());
  }
  render_document(doc, text, size, out);
}

std::string render(std::string_view text) {
  std::string out;
  render(text, out);
  return out;
}

}  // namespace markdown
