#include "markdown/document.h"

namespace markdown {
namespace {

std::string fold(std::string_view label) {
  std::string key(label);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

void add_link_definition(Document& doc, const LinkDefinition& definition) {
  doc.link_index[fold(definition.label)] = doc.links.size();
  doc.links.push_back(definition);
}

void add_footnote_definition(Document& doc, std::string_view label, std::string body) {
  if (!doc.footnote_index.try_emplace(fold(label), doc.footnotes.size()).second) return;
  doc.footnotes.push_back(FootnoteDefinition{label, std::move(body), 0});
}

const LinkDefinition* find_link_definition(const Document& doc, std::string_view label) {
  const auto found = doc.link_index.find(fold(label));
  return found == doc.link_index.end() ? nullptr : &doc.links[found->second];
}

int reference_footnote(Document& doc, std::string_view label) {
  const auto found = doc.footnote_index.find(fold(label));
  if (found == doc.footnote_index.end()) return 0;
  FootnoteDefinition& footnote = doc.footnotes[found->second];
  if (footnote.number != 0) return 0;
  doc.referenced_footnotes.push_back(found->second);
  footnote.number = static_cast<int>(doc.referenced_footnotes.size());
  return footnote.number;
}

}  // namespace markdown
