// What the page reads from a Rust file's syntax tree, in one parse: its
// items and its colour tokens. A long text is parsed in pieces cut between
// top-level items, a long one on two threads, so that time and memory follow the
// piece rather than the file: tree-sitter's tree takes about thirty times
// the text it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "page/highlight.h"
#include "page/rust_items.h"

namespace page {

// Above this size a file is shown without colours or links in its code (its
// items are still read): the tokens and their markup would take several
// times the file again.
inline constexpr std::size_t colour_limit = 16u << 20;

// What a page says above code shown without colours.
inline constexpr std::string_view uncoloured_note =
    "This file is larger than 16 MB: its code is shown without colours or links.";

struct CodeReading {
  FileItems items;                 // with anchors
  std::vector<CodeToken> tokens;   // offsets into the whole text
};

// Given `token_pieces`, the tokens go to it a piece at a time, in the
// text's order, instead of into the reading: a long file's tokens are then
// never all held at once.
using TokenPieces = std::function<void(const std::vector<CodeToken>&)>;
CodeReading read_code(std::string_view source, bool want_items, bool want_tokens,
                      const TokenPieces* token_pieces = nullptr);

// Where the text is cut into pieces: offsets of each piece's start, the
// first 0. A piece ends, once it has piece_bytes, before a line that starts
// a top-level item after one that ends one ("}" or "};" alone, or a line in
// the first column ending in ";"); failing that, once it has
// max_piece_bytes, before a line that starts with a letter or "#". Never
// inside an indented run (a table of numbers): a piece that starts inside
// an item takes tree-sitter's error recovery minutes.
inline constexpr std::size_t piece_bytes = 32u << 10;
inline constexpr std::size_t max_piece_bytes = 1u << 20;
std::vector<std::size_t> piece_starts(std::string_view source);

// A text this long has its pieces parsed on two threads, unless one of them
// is longer than one_thread_piece: then one tree at a time.
inline constexpr std::size_t threads_from_bytes = 1u << 20;
inline constexpr std::size_t one_thread_piece = 256u << 10;

// Words (runs of letters, digits, "_" and bytes beyond ASCII) and ASCII
// punctuation marks, what a text's syntax tree and colour tokens grow with:
// in all, and in the pieces whose trees are held at the same time.
struct TokenCounts {
  std::uint64_t all = 0;
  std::uint64_t at_once = 0;
};
TokenCounts count_tokens(std::string_view source);

}  // namespace page
