// The renderer's time on each pathological family at n/8, n and 8n bytes.
//   markdown_scaling [n in bytes, default 1 MB]
//   markdown_scaling --family PART [largest size in MB, default 64]
//     times the families whose name contains PART at 1, 2, 4, ... MB
// Goal: under 0.5 s at n = 1 MB and linear, 8n:n near 8.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/markdown/families.h"
#include "markdown/markdown.h"

namespace {

void probe(const std::string& part, std::size_t largest_mb) {
  bench::fresh_memory_for_large_buffers();
  std::string out;
  for (const bench::Family& family : bench::pathological_markdown_families()) {
    if (family.name.find(part) == std::string::npos) continue;
    std::printf("%s\n%10s %10s %12s\n", family.name.c_str(), "MB", "seconds", "ns per byte");
    for (std::size_t mb = 1; mb <= largest_mb; mb *= 2) {
      const std::string text = family.make(mb << 20);
      double best = 1e30;
      for (int i = 0; i < 2; ++i) {
        const auto start = std::chrono::steady_clock::now();
        out.clear();
        markdown::render(text, out);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      std::printf("%10zu %10.4f %12.2f\n", mb, best, best * 1e9 / static_cast<double>(text.size()));
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--family") {
    probe(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 64);
    return 0;
  }
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::size_t{1} << 20;
  std::size_t written = 0;
  std::string out;
  const int slow = bench::print_scaling_table(
      bench::pathological_markdown_families(),
      [&](std::string_view text) {
        out.clear();
        markdown::render(text, out);
        written += out.size();
      },
      n, 0.5);
  std::printf("%d families slow or super-linear (%zu bytes of HTML written in all)\n", slow, written);
  return 0;
}
