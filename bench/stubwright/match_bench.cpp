// Matching and whole in-process runs on long adversarial header lines.
#include <benchmark/benchmark.h>

#include <string>

#include "common/line_reader.h"
#include "common/output.h"
#include "stubwright/header_pattern.h"
#include "stubwright/run.h"

namespace {

constexpr std::size_t megabyte = 1 << 20;

// Adds units only while the whole line, tail included, still fits in size, so it ends up less than
// one unit short. With a head of 5 bytes, a unit of 12, a tail of 1 and a size of 32, two units
// fit and the line has 30 bytes.
std::string repeat_to(std::string_view head, std::string_view unit, std::string_view tail, std::size_t size) {
  std::string line(head);
  while (line.size() + unit.size() + tail.size() <= size) line += unit;
  return line += tail;
}

// Lines of about 1 MB that make a backtracking matcher try every ">".
const std::pair<const char*, std::string> lines[] = {
    {"rejected_at_end", repeat_to("impl<", "> A<> for B<", "!", megabyte)},
    {"accepted_many_ends", repeat_to("impl<", "> A<> for B<", "> for C<D> {", megabyte)},
    {"closing_brackets", repeat_to("impl<T> A<", ">", " for B<x> {", megabyte)},
    {"across_for", repeat_to("impl<T> A<", "> for B<", "> for C<D> {", megabyte)},
    {"self_generics_braces", repeat_to("impl A for B<", "> {", ">", megabyte)},
    {"long_identifier", repeat_to("impl ", "A", " for B {", megabyte)},
    {"white_space_run", repeat_to("impl A for B", "\u3000", "{", megabyte)},
    {"typical", "impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {"},
};

// Built on first use and shared by match and whole_run, so at most one iteration pays for it;
// prepare times the building by itself.
const stubwright::HeaderPattern& pattern() {
  static const stubwright::HeaderPattern prepared = stubwright::prepare_header_pattern();
  return prepared;
}

void match(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(stubwright::match_header(pattern(), line));
  // Lets the report show bytes per second besides the time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void whole_run(benchmark::State& state, const std::string& line) {
  common::Output out = common::output_in_memory();
  for (auto _ : state) {
    // Without this the output of all iterations would pile up in the one buffer.
    out.buffer.clear();
    // Adding the newline and making the reader happen inside the timed loop, so they count towards
    // the run.
    common::LineReader reader = common::line_reader_for_bytes(line + "\n");
    benchmark::DoNotOptimize(stubwright::run(pattern(), reader, out));
  }
}

void prepare(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(stubwright::prepare_header_pattern());
}

// The initialiser runs before main, so the benchmarks are registered by the time main looks for
// them. It has to stay below lines, since variables in one file are initialised in order and the
// loop needs the finished strings.
int registered = [] {
  for (const auto& [name, line] : lines) {
    benchmark::RegisterBenchmark((std::string("match/") + name).c_str(), match, line)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("run/") + name).c_str(), whole_run, line)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("prepare_header_pattern", prepare)->Unit(benchmark::kMicrosecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
