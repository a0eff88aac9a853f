// What the parts of the renderer share while one text is rendered: the link
// and footnote definitions and the footnote numbering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/html_pages.h"
#include "markdown/table_arena.h"
#include "markdown/text_store.h"

namespace markdown {

inline constexpr std::size_t npos = std::string_view::npos;

// Deepest level of nested content that is still parsed; deeper text is written
// out escaped, as it stands.
inline constexpr int max_nesting = 16;

struct LinkDefinition {
  std::string_view label;        // raw bytes, as written between the brackets
  std::string_view destination;  // raw bytes
  std::string_view title;        // raw bytes; meaningful when has_title
  bool has_title = false;
};

// A footnote definition: its label and its body (raw: tabs kept, LF line
// ends), packed one after the other in the render's text store, each after
// its size in base-128 digits. A flood of footnotes is then about as large
// as its text, not five times that.
struct FootnoteDefinition {
  const char* packed = nullptr;
};
std::string_view footnote_label(FootnoteDefinition footnote);
std::string_view footnote_body(FootnoteDefinition footnote);

// Definitions by label, equal up to ASCII case: open addressing over slots
// in the render's arena, each the label's hash in the high half and the
// definition's index + 1 in the low half (0: free). Made once the
// preprocess has found every definition, so sized from their number, at
// most three quarters full.
struct LabelTable {
  std::uint64_t* slots = nullptr;
  std::size_t mask = 0;  // slot count - 1
};

struct RegionIndex;  // region_index.h

struct Document {
  std::vector<LinkDefinition> links;
  LabelTable link_table;  // label -> last definition
  // Grown in pieces, not copied: a flood of footnotes would hold two copies
  // of their records while a vector grew.
  std::deque<FootnoteDefinition> footnotes;
  LabelTable footnote_table;  // label -> first definition
  // While the preprocess collects definitions the tables wait; after it,
  // each definition added makes them again.
  bool collecting_definitions = false;
  // Footnote indices in number order: index + 1 is the number. Room for
  // every footnote is made at the first reference, so that it never grows.
  std::vector<std::uint32_t> referenced_footnotes;
  std::vector<bool> footnote_referenced;  // by footnote index
  // The preprocessed text, when it differs from the input.
  std::string text;
  // The input is overwritten by the preprocessed text: definitions then
  // point into copies of their texts, kept here.
  bool input_rewritten = false;
  TextStore kept_texts;
  std::string footnote_body;  // a footnote's body while the preprocess gathers it
  // Rendering where the text was given up: what the top-level parse has left
  // behind is released from here on, so that a large text and its HTML are
  // not held whole at once. Null when the text is not the renderer's to drop.
  const char* release_from = nullptr;
  // How much of it goes at a time: a power of two, up to a huge page.
  std::size_t release_step = std::size_t{2} << 20;
  // The storage given up to the renderer, which it may write over.
  std::string_view given_storage;
  HtmlPages html_pages;
  // Where the output of the container being parsed began: a block writes its
  // separator only after output of the same container.
  std::size_t block_base = 0;
  // Texts of containers, one per depth: a container's text is needed only
  // while its own depth is parsed, so one buffer per depth serves them all.
  std::array<std::string, max_nesting + 1> container_text;
  // The search tables of the inline parse, one set per depth, made on first
  // use in the arena, as is the list of them: a render that searches
  // nothing clears no list.
  TableArena tables;
  RegionIndex** region_index = nullptr;  // max_nesting + 1 of them
};

// references.cpp. Labels match when equal up to ASCII case.
void add_link_definition(Document& doc, LinkDefinition definition);  // the last one wins
void add_footnote_definition(Document& doc, std::string_view label, std::string_view body);  // the first one wins
// Makes the tables of the definitions collected so far, dropping every
// footnote definition after the first of its label.
void index_definitions(Document& doc);
const LinkDefinition* find_link_definition(const Document& doc, std::string_view label);
// Numbers the footnote on its first reference and returns its number; returns 0
// when there is no such footnote or it has been referenced before.
int reference_footnote(Document& doc, std::string_view label);

// blocks.cpp: the block parse of one container text at the given depth. Its
// output starts at base (by default, the end of out).
void parse_blocks(Document& doc, std::string& out, std::string_view text, int depth, std::size_t base = npos);

// inline.cpp: the inline parse of one region at the given depth.
void parse_inline(Document& doc, std::string& out, std::string_view text, int depth);

// html_escape.cpp
void escape_text(std::string& out, std::string_view text);  // & < > " '
void escape_url(std::string& out, std::string_view url);    // href and src values

}  // namespace markdown
