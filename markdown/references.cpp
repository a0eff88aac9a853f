#include <cstdint>

#include "markdown/document.h"

namespace markdown {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t FoldedHash::operator()(std::string_view label) const {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : label) hash = (hash ^ static_cast<unsigned char>(fold(c))) * 1099511628211u;
  return static_cast<std::size_t>(hash);
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

namespace {

// A copy of a text of the input, which is being overwritten.
std::string_view kept(Document& doc, std::string_view text) {
  return text.empty() ? text : doc.kept_texts.emplace_front(text);
}

}  // namespace

// The labels are views of the input, which outlives the document, or copies
// when the input is overwritten.
void add_link_definition(Document& doc, LinkDefinition definition) {
  if (doc.input_rewritten) {
    definition.label = kept(doc, definition.label);
    definition.destination = kept(doc, definition.destination);
    definition.title = kept(doc, definition.title);
  }
  doc.link_index[definition.label] = doc.links.size();
  doc.links.push_back(definition);
}

void add_footnote_definition(Document& doc, std::string_view label, std::string body) {
  if (doc.input_rewritten) {
    if (doc.footnote_index.contains(label)) return;
    label = kept(doc, label);
  }
  if (!doc.footnote_index.try_emplace(label, doc.footnotes.size()).second) return;
  doc.footnotes.push_back(FootnoteDefinition{label, std::move(body), 0});
}

const LinkDefinition* find_link_definition(const Document& doc, std::string_view label) {
  const auto found = doc.link_index.find(label);
  return found == doc.link_index.end() ? nullptr : &doc.links[found->second];
}

int reference_footnote(Document& doc, std::string_view label) {
  const auto found = doc.footnote_index.find(label);
  if (found == doc.footnote_index.end()) return 0;
  FootnoteDefinition& footnote = doc.footnotes[found->second];
  if (footnote.number != 0) return 0;
  doc.referenced_footnotes.push_back(found->second);
  footnote.number = static_cast<int>(doc.referenced_footnotes.size());
  return footnote.number;
}

}  // namespace markdown
