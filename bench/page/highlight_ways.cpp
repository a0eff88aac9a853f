// The two ways to colour Rust from its syntax tree, timed on the same trees:
// the grammar's highlights.scm run as a tree-sitter query (captures in
// order, predicates such as #match? taken as true), and the page's table of
// node kinds (page/highlight.cpp). The parse is timed apart.
//
//     highlight_ways FILE.rs...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "page/highlight.h"
#include "page/syntax_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string query_text = read(HIGHLIGHTS_SCM);
  std::uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQuery* query = ts_query_new(page::rust_language(), query_text.data(),
                                static_cast<std::uint32_t>(query_text.size()), &error_offset, &error);
  if (query == nullptr) {
    std::fprintf(stderr, "highlight_ways: highlights.scm does not compile (error %d at %u)\n", error, error_offset);
    return 1;
  }
  double parse = 0, by_query = 0, by_table = 0;
  std::size_t bytes = 0, captures = 0, tokens = 0;
  TSQueryCursor* cursor = ts_query_cursor_new();
  for (int i = 1; i < argc; ++i) {
    const std::string source = read(argv[i]);
    bytes += source.size();
    Clock::time_point t = Clock::now();
    const page::SyntaxTree tree = page::parse_rust(source);
    parse += seconds(t);
    t = Clock::now();
    // What a highlighter over the query does at least: every capture in
    // order, the innermost kept where they nest.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    ts_query_cursor_exec(cursor, query, ts_tree_root_node(tree.get()));
    TSQueryMatch match;
    std::uint32_t index = 0;
    while (ts_query_cursor_next_capture(cursor, &match, &index)) {
      const TSNode node = match.captures[index].node;
      const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
      while (!spans.empty() && spans.back().second <= start) spans.pop_back();
      spans.emplace_back(start, end);
      ++captures;
    }
    by_query += seconds(t);
    t = Clock::now();
    tokens += page::code_tokens(tree.get(), source).size();
    by_table += seconds(t);
  }
  ts_query_cursor_delete(cursor);
  ts_query_delete(query);
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%.1f MB of Rust in %d files\n", mb, argc - 1);
  std::printf("  parse                      %7.3f s  %7.1f MB/s\n", parse, mb / parse);
  std::printf("  highlights.scm as a query  %7.3f s  %7.1f MB/s  (%zu captures)\n", by_query, mb / by_query, captures);
  std::printf("  table of node kinds        %7.3f s  %7.1f MB/s  (%zu tokens)\n", by_table, mb / by_table, tokens);
  return 0;
}
