// Where a run's time goes, in-process: the whole run, the renderer alone on
// the documentation blocks, the code printer and its escaping alone on the
// code blocks, and line input alone (line by line and all at once) and with
// classification.
//
//   leafpress_bench [benchmark flags] [FILE]
//
// FILE defaults to the shared Rust corpus, all files one after another, or to
// generated source when the corpus is not beside the checkout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "common/output.h"
#include "common/unicode.h"
#include "leafpress/accumulate.h"
#include "leafpress/block_printers.h"
#include "leafpress/classify.h"
#include "leafpress/run.h"
#include "markdown/markdown.h"

namespace {

// Filled by main before the benchmarks start and only read after that, so every benchmark measures
// the same bytes.
std::string input;

// The input's blocks, split by kind so that the renderer and the code printer can each be timed on
// just the text meant for them.
struct Blocks {
  std::vector<std::string> doc;
  std::vector<std::string> code;
};
Blocks blocks;

// A path that cannot be opened gives an empty string, not an error; the corpus loader then falls
// back to generated source if nothing else was read.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string corpus_or_generated() {
  const std::filesystem::path dir = std::filesystem::path(SHARED_DATA_DIR) / "rust-corpus";
  std::vector<std::string> paths;
  if (std::filesystem::is_directory(dir))
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".rs") paths.push_back(entry.path().string());
  // Directory iteration has no specified order; sorting makes the joined text the same from run to
  // run.
  std::sort(paths.begin(), paths.end());
  std::string text;
  for (const std::string& path : paths) text += read_whole(path);
  // Empty covers a missing directory, one with no .rs files, and files without content.
  if (!text.empty()) return text;
  std::cerr << "no Rust corpus in " << dir << ": using generated source\n";
  // Each pass adds one documented function: five documentation lines, then three code lines and a
  // blank one. The < and > in the code comment give the escaping something to replace.
  for (int i = 0; i < 20000; ++i)
    text += "/// Returns the *sum* of `a` and `b`.\n///\n/// ```\n/// assert_eq!(add(1, 2), 3);\n/// ```\n"
            "pub fn add(a: i32, b: i32) -> i32 {\n    a + b // a < b or a > b\n}\n\n";
  return text;
}

// The blocks a run would print, as its accumulator hands them over.
struct BlockGatherer {
  static constexpr bool shows_source = false;
  void append_code(std::string_view text) { block += text; }
  void append_code_line(std::string_view text) {
    block += text;
    block += '\n';
  }
  void append_doc(std::string_view text) { block += text; }
  // Every kind other than Doc is filed as code. The clear after the move is needed, because a
  // moved-from string has unspecified content and the next append would add to it.
  bool finish_block(leafpress::LineKind kind, bool /*module*/, std::size_t /*first_line*/) {
    (kind == leafpress::LineKind::Doc ? result.doc : result.code).push_back(std::move(block));
    block.clear();
    return true;
  }
  Blocks result;
  std::string block;
};

// Feeds the text through an accumulator just once, before timing, so the block benchmarks pay
// nothing for input or classification. end_of_input gets the gatherer too, so that a block still
// open when the lines run out can be delivered.
Blocks blocks_of(std::string_view text) {
  BlockGatherer gatherer;
  leafpress::Accumulator acc;
  common::LineReader reader = common::line_reader_for_bytes(text);
  std::string_view lines;
  while (common::read_lines(reader, lines) == common::LineStatus::Read)
    if (!leafpress::add_lines(acc, lines, gatherer)) break;
  (void)leafpress::end_of_input(acc, gatherer);
  return std::move(gatherer.result);
}

// Call this after the timing loop, when the iteration count is final. Ten iterations over
// 1,000,000 bytes report 10,000,000, which the library divides by the time taken.
void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_whole_run(benchmark::State& state) {
  common::Output out = common::output_in_memory();
  for (auto _ : state) {
    // Emptied each time so that the output does not pile up over iterations. The reader is made
    // anew because a run uses it up.
    out.buffer.clear();
    common::LineReader reader = common::line_reader_for_bytes(input);
    benchmark::DoNotOptimize(leafpress::run(reader, out));
  }
  set_bytes(state, input.size());
}

void BM_render_doc_blocks(benchmark::State& state) {
  std::string html;
  std::size_t bytes = 0;
  for (const std::string& doc : blocks.doc) bytes += doc.size();
  for (auto _ : state) {
    for (const std::string& doc : blocks.doc) {
      // Clearing keeps the string's capacity, so later blocks mostly render without allocating.
      html.clear();
      markdown::render(common::trim_trailing_white_space(doc), html);
      benchmark::DoNotOptimize(html.data());
    }
  }
  set_bytes(state, bytes);
  state.counters["blocks"] = static_cast<double>(blocks.doc.size());
}

void BM_print_code_blocks(benchmark::State& state) {
  leafpress::PrintBuffers buffers;
  common::Output out = common::output_in_memory();
  std::size_t bytes = 0;
  for (const std::string& code : blocks.code) bytes += code.size();
  for (auto _ : state) {
    // Cleared once per pass, not per block: the blocks are printed one after another into the same
    // output.
    out.buffer.clear();
    for (const std::string& code : blocks.code) leafpress::print_code_block(code, buffers, out);
  }
  set_bytes(state, bytes);
  state.counters["blocks"] = static_cast<double>(blocks.code.size());
}

// Uses the same blocks and byte count as BM_print_code_blocks, so the two figures can be compared
// directly.
void BM_escape_code(benchmark::State& state) {
  leafpress::CodeFragment fragment;
  std::size_t bytes = 0;
  for (const std::string& code : blocks.code) bytes += code.size();
  for (auto _ : state) {
    for (const std::string& code : blocks.code) {
      fragment.clear();
      fragment.append_escaped(code);
      benchmark::DoNotOptimize(fragment.text().data());
    }
  }
  set_bytes(state, bytes);
}

void BM_read_lines(benchmark::State& state) {
  for (auto _ : state) {
    common::LineReader reader = common::line_reader_for_bytes(input);
    std::string_view line;
    while (common::read_line(reader, line) == common::LineStatus::Read) benchmark::DoNotOptimize(line);
  }
  set_bytes(state, input.size());
}

// Line input as the run takes it: every complete line held, in one piece.
void BM_read_lines_at_once(benchmark::State& state) {
  for (auto _ : state) {
    common::LineReader reader = common::line_reader_for_bytes(input);
    std::string_view lines;
    while (common::read_lines(reader, lines) == common::LineStatus::Read) benchmark::DoNotOptimize(lines);
  }
  set_bytes(state, input.size());
}

// The same loop as BM_read_lines plus the call to classify, so the difference between the two is
// the cost of classification.
void BM_classify_lines(benchmark::State& state) {
  for (auto _ : state) {
    common::LineReader reader = common::line_reader_for_bytes(input);
    std::string_view line;
    while (common::read_line(reader, line) == common::LineStatus::Read)
      benchmark::DoNotOptimize(leafpress::classify(line));
  }
  set_bytes(state, input.size());
}

BENCHMARK(BM_whole_run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_doc_blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_print_code_blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escape_code)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_lines_at_once)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_classify_lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come first: it removes the library's own flags from argv, which leaves FILE, if given, at
  // argv[1].
  benchmark::Initialize(&argc, argv);
  input = argc > 1 ? read_whole(argv[1]) : corpus_or_generated();
  blocks = blocks_of(input);
  // Goes to standard error to stay out of the benchmark report on standard output.
  std::cerr << "input: " << input.size() << " bytes, " << blocks.doc.size() << " documentation and "
            << blocks.code.size() << " code blocks\n";
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
