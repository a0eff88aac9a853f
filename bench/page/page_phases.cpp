// The page of each Rust file, step by step, each step timed on its own on
// one core: reading the file, cutting its blocks, the first pass's parse
// (items and colour tokens), the tokens packed into the store and read back
// (as the second pass does), rendering the page, and writing it. The docs' links are not resolved here (that is the site's
// step between the passes); names in the code link within their page.
//
//     page_phases [--keep PAGE.html] FILE_OR_DIR...
//
// Prints each step's time and rate, and the total as MB/s on one core.
// --keep leaves the last page written at PAGE.html (for the browser's
// timings).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "page/assets.h"
#include "page/block_collector.h"
#include "page/code_reading.h"
#include "page/definitions.h"
#include "page/page_template.h"
#include "page/token_store.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Phase {
  const char* name;
  double seconds = 0;
};

double since(Clock::time_point& start) {
  const Clock::time_point now = Clock::now();
  const double s = std::chrono::duration<double>(now - start).count();
  start = now;
  return s;
}

double mb(std::size_t n) { return static_cast<double>(n) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::string out_path = "/tmp/page_phases." + std::to_string(getpid()) + ".html";
  bool keep = false;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--keep") {
    out_path = argv[2];
    keep = true;
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
        if (e.is_regular_file() && e.path().extension() == ".rs") files.push_back(e.path().string());
    } else {
      files.push_back(arg.string());
    }
  }
  Phase read{"read"}, blocks{"blocks"}, items{"parse, items and colours"}, tokens{"tokens stored, read back"},
      render{"render"}, writing{"write"};
  std::size_t bytes = 0, largest = 0, token_count = 0, item_count = 0, html_bytes = 0;
  std::string html;
  // Beside the page, as a site keeps it in its output folder.
  const std::string out_dir = std::filesystem::path(out_path).parent_path().string();
  const int dir = open(out_dir.empty() ? "." : out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  page::TokenStore store(dir);
  if (!store.open()) {
    std::fprintf(stderr, "page_phases: cannot keep tokens in %s\n", out_dir.c_str());
    return 1;
  }
  for (const std::string& path : files) {
    Clock::time_point t = Clock::now();
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    read.seconds += since(t);
    const page::CollectedBlocks split = page::collect_blocks(source);
    blocks.seconds += since(t);
    if (split.bad_line != 0) continue;
    bytes += source.size();
    largest = std::max(largest, source.size());
    const bool coloured = source.size() <= page::colour_limit;
    page::CodeReading reading = page::read_code(source, true, coloured);
    const page::FileItems file_items = std::move(reading.items);
    items.seconds += since(t);
    std::vector<page::CodeToken> file_tokens;
    if (coloured && !store.load(store.store(reading.tokens, source), source, file_tokens)) {
      std::fprintf(stderr, "page_phases: tokens of %s not read back\n", path.c_str());
      return 1;
    }
    reading.tokens = {};
    tokens.seconds += since(t);
    page::CrateNames names;
    page::add_defined_names(names, 0, file_items);
    page::size_defined_names_exactly(names);
    page::PageInfo info;
    info.site_title = "bench";
    info.source_name = path;
    info.code = {source, &file_items, &file_tokens,
                 page::page_name_linker(names, 0, [](std::size_t) { return std::string(); }), ""};
    // As a page written on its own: the stylesheet inline.
    page::PageAssets assets;
    assets.inline_assets = true;
    assets.stylesheet = page::stylesheet();
    html.clear();
    std::string summary;
    page::render_page(split.blocks, info, assets, html, summary);
    render.seconds += since(t);
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, html.data(), html.size()) != static_cast<ssize_t>(html.size())) {
      std::fprintf(stderr, "page_phases: cannot write %s\n", out_path.c_str());
      return 1;
    }
    close(fd);
    writing.seconds += since(t);
    token_count += file_tokens.size();
    item_count += file_items.items.size();
    html_bytes += html.size();
  }
  if (!keep) unlink(out_path.c_str());
  std::printf("%zu files, %.1f MB of Rust (largest %.1f MB), %zu items, %zu colour tokens, %.1f MB of HTML\n",
              files.size(), mb(bytes), mb(largest), item_count, token_count, mb(html_bytes));
  double total = 0;
  for (const Phase* p : {&read, &blocks, &items, &tokens, &render, &writing}) {
    std::printf("  %-26s %7.3f s  %7.1f MB/s\n", p->name, p->seconds, mb(bytes) / p->seconds);
    total += p->seconds;
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("  %-26s %7.3f s  %7.1f MB/s on one core (a file of 1 MB or more is parsed on two); peak RSS %ld KB\n",
              "all", total, mb(bytes) / total, usage.ru_maxrss);
  return 0;
}
