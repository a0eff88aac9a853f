// 1 GB of input streamed through the real binaries: time, throughput and peak
// resident memory. leafpress holds one block at a time, so its memory stays
// flat however long the input; stubwright reads its first line only.
//   stream_memory [gigabytes, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_process.h"

namespace {

void report(const char* what, const test_support::ProcessResult& r, double seconds) {
  std::printf("%-46s %8.1f MB in %8.1f MB out %7.2f s %8.1f MB/s  peak RSS %7.1f MB  status %d\n", what,
              static_cast<double>(r.in_bytes) / (1 << 20), static_cast<double>(r.out_bytes) / (1 << 20), seconds,
              static_cast<double>(r.in_bytes) / (1 << 20) / seconds, static_cast<double>(r.peak_rss_kb) / 1024,
              r.signal ? -r.signal : r.exit_status);
  std::fflush(stdout);
}

void run_and_report(const char* what, const std::string& program, const test_support::ProcessOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  const test_support::ProcessResult r = test_support::run_process(program, {}, options);
  report(what, r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
  const auto total = static_cast<std::size_t>(gigabytes * (1 << 30));

  // Real source when the shared corpus is there: one of its larger files, over and over.
  std::string source = "/// Adds *one*, see [`add_two`].\n///\n/// ```\n/// assert_eq!(add_one(1), 2);\n/// ```\n"
                       "pub fn add_one(x: i32) -> i32 {\n    x + 1\n}\n\n";
  const std::filesystem::path corpus_file =
      std::filesystem::path(SHARED_DATA_DIR) / "rust-corpus" / "aho-corasick__src__ahocorasick.rs";
  if (std::filesystem::exists(corpus_file)) source = read_file(corpus_file) + "\n";

  test_support::ProcessOptions options;
  options.kept_stdout = 0;  // counted, not kept
  options.next_input = test_support::repeated_input(source, total);
  run_and_report("leafpress, Rust source repeated", LEAFPRESS_PROGRAM, options);

  options.next_input = test_support::repeated_input("/// Adds *one*.\nfn add_one(x: i32) -> i32 { x + 1 }\n", total);
  run_and_report("leafpress, one-line doc and code blocks", LEAFPRESS_PROGRAM, options);

  options.next_input = test_support::repeated_input("    let x = vec![1, 2, 3];\n", total / 8);
  run_and_report("leafpress, one code block of 1/8 the size", LEAFPRESS_PROGRAM, options);

  std::string header_then_rest = "impl Clone for Foo {\n";
  bool header_given = false;
  auto rest = test_support::repeated_input("more input that is never read\n", total);
  options.next_input = [&]() -> std::string_view {
    if (header_given) return rest();
    header_given = true;
    return header_then_rest;
  };
  run_and_report("stubwright, header line then the rest", STUBWRIGHT_PROGRAM, options);
  return 0;
}
