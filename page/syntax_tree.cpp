#include "page/syntax_tree.h"

#include <limits>

#include "page/parse_memory.h"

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

namespace {

TSParser* new_parser() {
  TSParser* parser = ts_parser_new();
  if (parser != nullptr && !ts_parser_set_language(parser, rust_language())) {
    ts_parser_delete(parser);
    return nullptr;
  }
  return parser;
}

// A scope's parser lives in its region: a parser keeps freed nodes for the
// next parse, which must not outlive the region.
struct Scope {
  unsigned depth = 0;
  TSParser* parser = nullptr;
};
thread_local Scope scope;

// One parser per thread, kept: making one allocates its stacks again.
TSParser* thread_parser() {
  if (scope.depth > 0) {
    if (scope.parser == nullptr) scope.parser = new_parser();
    return scope.parser;
  }
  thread_local std::unique_ptr<TSParser, ParserDeleter> parser;
  if (!parser) parser.reset(new_parser());
  return parser.get();
}

SyntaxTree parse_with(TSParser* parser, std::string_view source) {
  SyntaxTree tree(ts_parser_parse_string(parser, nullptr, source.data(), static_cast<std::uint32_t>(source.size())));
  ts_parser_reset(parser);
  return tree;
}

}  // namespace

ParseScope::ParseScope() {
  if (scope.depth++ == 0) open_parse_region();
}

ParseScope::~ParseScope() {
  if (--scope.depth != 0) return;
  if (scope.parser != nullptr) ts_parser_delete(scope.parser);
  scope.parser = nullptr;
  close_parse_region();
}

SyntaxTree parse_rust(std::string_view source) {
  // tree-sitter counts bytes in 32 bits.
  if (source.size() > std::numeric_limits<std::uint32_t>::max()) return {};
  TSParser* parser = thread_parser();
  return parser == nullptr ? SyntaxTree() : parse_with(parser, source);
}

SyntaxTree parse_rust_ranges(std::string_view source, const std::vector<TSRange>& ranges) {
  if (source.size() > std::numeric_limits<std::uint32_t>::max() || ranges.empty()) return {};
  TSParser* parser = thread_parser();
  if (parser == nullptr ||
      !ts_parser_set_included_ranges(parser, ranges.data(), static_cast<std::uint32_t>(ranges.size()))) {
    return {};
  }
  SyntaxTree tree = parse_with(parser, source);
  // Back to the whole text for the next parse of this thread.
  ts_parser_set_included_ranges(parser, nullptr, 0);
  return tree;
}

}  // namespace page
