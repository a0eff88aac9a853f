/*
 * Parses Rust text with one tree-sitter parser per thread, made on the first call and used again
 * after that. The caller owns each tree, which does not depend on the parser's later use.
 */
#include "page/syntax_tree.h"

#include <limits>

// The grammar is C code, so the name must not be mangled or the linker would not find it.
extern "C" const TSLanguage* tree_sitter_rust();

namespace page {
namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

}  // namespace

const TSLanguage* rust_language() { return tree_sitter_rust(); }

std::uint32_t rust_symbol_count() { return ts_language_symbol_count(rust_language()); }

SyntaxTree parse_rust(std::string_view source) {
  // tree-sitter counts bytes in 32 bits.
  if (source.size() > std::numeric_limits<std::uint32_t>::max()) return {};
  // One parser per thread, kept: making one allocates its stacks again.
  thread_local std::unique_ptr<TSParser, ParserDeleter> parser;
  if (!parser) {
    parser.reset(ts_parser_new());
    if (!parser || !ts_parser_set_language(parser.get(), rust_language())) return {};
  }
  // The null pointer means there is no earlier tree to build on: each text is parsed from its
  // start.
  SyntaxTree tree(ts_parser_parse_string(parser.get(), nullptr, source.data(),
                                         static_cast<std::uint32_t>(source.size())));
  // A parse that stopped early would otherwise be resumed by the next call, on a different text.
  ts_parser_reset(parser.get());
  return tree;
}

}  // namespace page
