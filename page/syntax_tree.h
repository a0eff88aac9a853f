// The syntax tree of a Rust text, from tree-sitter and its Rust grammar. Only
// the files that read the tree (items, highlighting) include this header;
// what they make of it are plain records.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace page {

const TSLanguage* rust_language();

struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using SyntaxTree = std::unique_ptr<TSTree, TreeDeleter>;

// While one lives on a thread, the trees parsed there take their memory
// from a region of the thread's own that goes back to the system whole when
// the outermost one ends (page/parse_memory.h): declared before the trees,
// so that they are gone by then.
class ParseScope {
 public:
  ParseScope();
  ~ParseScope();
  ParseScope(const ParseScope&) = delete;
  ParseScope& operator=(const ParseScope&) = delete;
};

// The tree of the whole text; an empty pointer only if tree-sitter gives up
// (out of memory). A text with syntax errors still has a tree, with ERROR
// nodes where it could not follow.
SyntaxTree parse_rust(std::string_view source);

// The tree of only these ranges of the text, read one after another as if
// they were one text; nodes keep their places in the whole text. The ranges
// are in order and do not overlap.
SyntaxTree parse_rust_ranges(std::string_view source, const std::vector<TSRange>& ranges);

// A grammar symbol's name and whether it is named, for building tables
// indexed by symbol.
std::uint32_t rust_symbol_count();

}  // namespace page
