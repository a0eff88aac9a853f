#include <algorithm>
#include <cstdint>
#include <cstring>

#include "markdown/document.h"

namespace markdown {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint32_t folded_hash(std::string_view label) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : label) hash = (hash ^ static_cast<unsigned char>(fold(c))) * 1099511628211u;
  return static_cast<std::uint32_t>(hash >> 32);
}

bool folded_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string_view label_of(const LinkDefinition& definition) { return definition.label; }
std::string_view label_of(FootnoteDefinition footnote) { return footnote_label(footnote); }

// The slot of label: the one holding it, or the free one where it would go.
template <typename Definitions>
std::uint64_t* slot_of(const LabelTable& table, const Definitions& definitions, std::string_view label,
                       std::uint32_t hash) {
  for (std::size_t at = hash & table.mask;; at = (at + 1) & table.mask) {
    std::uint64_t* const slot = table.slots + at;
    if (*slot == 0) return slot;
    if (static_cast<std::uint32_t>(*slot >> 32) == hash &&
        folded_equal(label_of(definitions[static_cast<std::uint32_t>(*slot) - 1]), label))
      return slot;
  }
}

// A table with at most three quarters of its slots taken, from the render's
// arena: a probe compares hashes before labels, and most end in the slot's
// own cache line.
template <typename Definitions>
LabelTable make_table(Document& doc, const Definitions& definitions) {
  std::size_t slots = 8;
  while (slots / 4 * 3 < definitions.size()) slots *= 2;
  LabelTable table{static_cast<std::uint64_t*>(doc.tables.allocate(slots * sizeof(std::uint64_t))), slots - 1};
  std::fill_n(table.slots, slots, std::uint64_t{0});
  return table;
}

// The definition's index + 1, or 0 when there is none.
template <typename Definitions>
std::size_t find(const LabelTable& table, const Definitions& definitions, std::string_view label) {
  if (table.slots == nullptr) return 0;
  return static_cast<std::uint32_t>(*slot_of(table, definitions, label, folded_hash(label)));
}

// A copy of a text of the input, which is being overwritten.
std::string_view kept(Document& doc, std::string_view text) { return doc.kept_texts.keep(text); }

// Sizes in base-128 digits, lowest first, the top bit set on all but the
// last: a label or a short body costs one byte more.
char* put_size(char* at, std::size_t size) {
  for (; size >= 0x80; size >>= 7) *at++ = static_cast<char>((size & 0x7F) | 0x80);
  *at++ = static_cast<char>(size);
  return at;
}

std::size_t size_digits(std::size_t size) {
  std::size_t digits = 1;
  for (; size >= 0x80; size >>= 7) ++digits;
  return digits;
}

// The text that a size starts at `at`, and where the next one starts.
std::string_view sized_text(const char*& at) {
  std::size_t size = 0;
  for (int shift = 0;; shift += 7) {
    const auto digit = static_cast<unsigned char>(*at++);
    size |= std::size_t{digit & 0x7Fu} << shift;
    if (digit < 0x80) break;
  }
  const std::string_view text(at, size);
  at += size;
  return text;
}

}  // namespace

std::string_view footnote_label(FootnoteDefinition footnote) { return sized_text(footnote.packed); }

std::string_view footnote_body(FootnoteDefinition footnote) {
  sized_text(footnote.packed);
  return sized_text(footnote.packed);
}

// A link's texts are views of the input, which outlives the document, or
// copies when the input is overwritten; a footnote's are always copies.
void add_link_definition(Document& doc, LinkDefinition definition) {
  if (doc.input_rewritten) {
    definition.label = kept(doc, definition.label);
    definition.destination = kept(doc, definition.destination);
    definition.title = kept(doc, definition.title);
  }
  doc.links.push_back(definition);
  if (!doc.collecting_definitions) index_definitions(doc);
}

void add_footnote_definition(Document& doc, std::string_view label, std::string_view body) {
  char* const packed =
      doc.kept_texts.room(size_digits(label.size()) + label.size() + size_digits(body.size()) + body.size());
  char* at = put_size(packed, label.size());
  if (!label.empty()) std::memcpy(at, label.data(), label.size());
  at = put_size(at + label.size(), body.size());
  if (!body.empty()) std::memcpy(at, body.data(), body.size());
  doc.footnotes.push_back(FootnoteDefinition{packed});
  if (!doc.collecting_definitions) index_definitions(doc);
}

void index_definitions(Document& doc) {
  doc.collecting_definitions = false;
  // Most texts define nothing.
  if (doc.links.empty() && doc.footnotes.empty()) return;
  // The last link definition of a label wins.
  doc.link_table = make_table(doc, doc.links);
  for (std::size_t i = 0; i < doc.links.size(); ++i) {
    const std::uint32_t hash = folded_hash(doc.links[i].label);
    *slot_of(doc.link_table, doc.links, doc.links[i].label, hash) = std::uint64_t{hash} << 32 | (i + 1);
  }
  // The first footnote definition wins; the others go.
  doc.footnote_table = make_table(doc, doc.footnotes);
  std::size_t kept_count = 0;
  for (std::size_t i = 0; i < doc.footnotes.size(); ++i) {
    const std::string_view label = footnote_label(doc.footnotes[i]);
    const std::uint32_t hash = folded_hash(label);
    std::uint64_t* const slot = slot_of(doc.footnote_table, doc.footnotes, label, hash);
    if (*slot != 0) continue;
    doc.footnotes[kept_count] = doc.footnotes[i];
    *slot = std::uint64_t{hash} << 32 | ++kept_count;
  }
  doc.footnotes.resize(kept_count);
  // Footnotes already indexed keep their places, and their marks.
  doc.footnote_referenced.resize(kept_count);
}

const LinkDefinition* find_link_definition(const Document& doc, std::string_view label) {
  const std::size_t found = find(doc.link_table, doc.links, label);
  return found == 0 ? nullptr : &doc.links[found - 1];
}

int reference_footnote(Document& doc, std::string_view label) {
  const std::size_t found = find(doc.footnote_table, doc.footnotes, label);
  if (found == 0 || doc.footnote_referenced[found - 1]) return 0;
  doc.footnote_referenced[found - 1] = true;
  if (doc.referenced_footnotes.empty()) doc.referenced_footnotes.reserve(doc.footnotes.size());
  doc.referenced_footnotes.push_back(static_cast<std::uint32_t>(found - 1));
  return static_cast<int>(doc.referenced_footnotes.size());
}

}  // namespace markdown
