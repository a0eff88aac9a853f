// The renderer's time on each pathological family at n/8, n and 8n bytes.
//   markdown_scaling [n in bytes, default 1 MB]
// Goal: under 0.5 s at n = 1 MB and linear, 8n:n near 8.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/markdown/families.h"
#include "markdown/markdown.h"

int main(int argc, char** argv) {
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
