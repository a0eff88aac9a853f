// The renderer's throughput on the shared Markdown corpus, file by file and
// as one concatenated text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/markdown.h"

namespace {

// Loaded on the first call and kept for the whole process, so both benchmarks share one copy and
// file reading stays outside their timed loops. Without the directory the list is empty, which
// callers must check.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> found;
    const std::filesystem::path dir = std::filesystem::path(SHARED_DATA_DIR) / "markdown-corpus";
    if (!std::filesystem::is_directory(dir)) return found;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".md") paths.push_back(entry.path());
    // Fixes the order, which directory iteration leaves unspecified, so the concatenated text is
    // the same each time.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      found.push_back(text.str());
    }
    return found;
  }();
  return texts;
}

void render_file_by_file(benchmark::State& state) {
  const auto& texts = corpus();
  if (texts.empty()) {
    state.SkipWithError("no markdown-corpus in the shared data");
    // SkipWithError only marks the run as failed; the function still has to return by itself.
    return;
  }
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  std::string out;
  for (auto _ : state) {
    for (const auto& text : texts) {
      // The capacity survives the clear, so later renders reuse the buffer.
      out.clear();
      markdown::render(text, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(texts.size());
}

void render_concatenated(benchmark::State& state) {
  const auto& texts = corpus();
  if (texts.empty()) {
    state.SkipWithError("no markdown-corpus in the shared data");
    return;
  }
  std::string all;
  // The blank line keeps a paragraph at the end of one file from running into the next file's
  // first line.
  for (const auto& text : texts) all += text + "\n\n";
  std::string out;
  for (auto _ : state) {
    out.clear();
    markdown::render(all, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the separators too, two bytes for each file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}

BENCHMARK(render_file_by_file)->Unit(benchmark::kMillisecond);
BENCHMARK(render_concatenated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
