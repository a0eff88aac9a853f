// Documentation as rustdoc renders it: CommonMark with tables, footnotes,
// strikethrough, task lists and smart punctuation, read by cmark-gfm into a
// tree. Every change the page makes to the docs is made here, once, on that
// tree before it is written out; nothing reads the HTML back:
//
// - headings get an id from their text, unique on the page;
// - footnotes are numbered per block, as rustdoc does, with ids unique on
//   the page ("fn1", "fnref1", then "fn1-2"...), and written as rustdoc
//   writes them (a <div class="footnotes"> after the block);
// - Rust code blocks (no info string, or only "rust" and the attributes
//   rustdoc knows) are coloured from their syntax tree and marked
//   "language-rust", and their doc-test lines that rustdoc hides ("# " or a lone "#" after indentation) are wrapped in
//   <span class="hidden-line"> without the marker; "##" shows as "#";
// - link destinations and the brackets rustdoc reads as links ("[Foo]",
//   "[`Foo`]", "[text][Foo]", "[Foo][]") go to the caller's resolver: a link
//   it resolves points where it says, one it cannot resolve is shown as
//   rustdoc shows it (brackets as text; an inline link as its text, with no
//   dead href) and is listed as unresolved;
// - raw HTML is shown as text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "page/page_ids.h"

namespace page {

// Where a doc block stands in its file, for the resolver's scope.
struct DocsPlace {
  std::size_t first_line = 1;  // source line of the block's first line
  std::size_t last_line = 1;
  bool inner = false;          // `//!`: documents the module it stands in
};

enum class LinkOutcome {
  Left,        // not a link to an item (a URL, a file, `[1]`): kept as written
  Resolved,
  Unresolved,  // looks like a path to an item, but names none
};

struct LinkAnswer {
  LinkOutcome outcome = LinkOutcome::Left;
  std::string href;       // Resolved only
  std::string elsewhere;  // the path in another crate that a `use` leads to, "rand_core::RngCore", for a site
                          // that holds it; then Resolved only where a glob led there and std has the name
};

// Asked for each link destination and each bracketed candidate, with the
// text as written (backticks, disambiguators and all).
using LinkResolver = std::function<LinkAnswer(std::string_view dest, const DocsPlace& place)>;

// One link the resolver was asked about and did not leave.
struct DocLink {
  std::string dest;
  std::string href;         // empty when unresolved
  std::size_t line = 0;     // source line
  bool resolved = false;
};

struct DocsOutput {
  std::vector<DocLink> links;
  std::string first_sentence;  // of the first paragraph, as escaped HTML text; empty when none
  std::size_t raw_html = 0;    // pieces of raw HTML shown as text
  bool hidden_lines = false;   // a code block has hidden doc-test lines; set, never cleared
};

// Appends the HTML of one doc block to out. `resolve` may be empty: then
// every link stays as written. `neighbours`: the other doc blocks of the
// same item, cut from this one by attributes (`#[cfg_attr(x, doc = "")]`);
// rustdoc reads them as one text, so a reference definition there serves
// the links here too.
void append_docs_html(std::string_view markdown, const DocsPlace& place, const LinkResolver& resolve,
                      PageIds& ids, std::string& out, DocsOutput& result, std::string_view neighbours = {});

// Whether append_docs_html would find hidden doc-test lines in the block:
// for a page whose head goes out before its docs are written.
bool has_hidden_lines(std::string_view markdown);

}  // namespace page
