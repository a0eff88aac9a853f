// What the tables kept between the site's passes take, step by step: each
// file's items (as the first pass keeps them), the crate indexes, the
// definitions for the code's links and the docs' resolver's tables. Memory
// in use is glibc's count (mallinfo2) after each step, less the one before.
//
//     page_tables [-j JOBS] DIR...
//
// Files the site shows as plain pages have no items here either.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "page/block_collector.h"
#include "page/code_reading.h"
#include "page/crate_index.h"
#include "page/definitions.h"
#include "page/file_reading.h"
#include "page/link_resolver.h"
#include "page/parallel.h"
#include "page/plain_page.h"
#include "page/source_tree.h"

namespace {

// Bytes held by live allocations: uordblks counts blocks inside the allocator's heaps, hblkhd the
// large ones mapped on their own. Without the second, the biggest tables would be missing from the
// figures.
std::size_t in_use() {
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Prints the growth since the previous step and moves the mark, so each step is charged only for
// its own. Both counts become double before the subtraction because a step may free more than it
// allocates: from 50 MB to 30 MB prints -20.0, where unsigned arithmetic would wrap.
void step(const char* name, std::size_t& last) {
  const std::size_t now = in_use();
  std::printf("%-34s %9.1f MB  (in use %.1f MB)\n", name, (static_cast<double>(now) - static_cast<double>(last)) / 1e6,
              static_cast<double>(now) / 1e6);
  last = now;
}

}  // namespace

int main(int argc, char** argv) {
  // Zero means no count was given; text after -j that is not a number also ends up as zero through
  // atoi.
  unsigned jobs = 0;
  std::vector<std::string> paths;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "-j" && a + 1 < argc) {
      jobs = static_cast<unsigned>(std::atoi(argv[++a]));
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: page_tables [-j JOBS] DIR...\n");
    return 2;
  }
  const page::SourceTree tree = page::find_sources(paths);
  // The baseline is taken after the source tree is built, so the tree's own memory is in no step.
  std::size_t last = in_use();
  // One slot per file, made before the threads start. Each task writes only items[n], so no lock
  // is needed, and a file that is skipped leaves an empty slot, which keeps the positions equal to
  // those in tree.files.
  std::vector<page::FileItems> items(tree.files.size());
  page::in_parallel(tree.files.size(), page::jobs_or_cores(jobs), [&](unsigned, std::size_t n) {
    const page::SourceFile& file = tree.files[n];
    if (file.size > page::plain_page_size) return;
    std::string source, error;
    if (!page::read_whole_file(file.path, source, error)) return;
    page::CollectedBlocks split = page::collect_blocks(source);
    if (split.bad_line != 0 || !page::fits_layout({source.size(), page::count_tokens(source), split.blocks.size()})) {
      return;
    }
    // The blocks were needed only for the layout check; dropping them here keeps them from adding
    // to the memory used during the parse.
    split = page::CollectedBlocks{};
    // Only the items are kept; the rest of the reading is destroyed at the end of this statement.
    items[n] = page::read_code(source, true, false).items;
    page::size_file_items_exactly(items[n]);
  });
  // These totals have to be taken now, since the items are moved out of this vector when the crate
  // indexes are built.
  std::size_t item_count = 0, use_count = 0, text = 0, impls = 0, modules = 0;
  for (const page::FileItems& f : items) {
    item_count += f.items.size();
    use_count += f.uses.size();
    text += f.text.size();
    impls += f.type_facts.size();
    modules += f.modules.size();
  }
  std::printf("%zu files, %zu crates, %zu items, %zu uses, %zu impls and type aliases, %zu inline modules\n", tree.files.size(),
              tree.crates.size(), item_count, use_count, impls, modules);
  // Element counts times element sizes, so spare capacity and the vectors' own headers are not
  // included and the parts can add up to less than the step below.
  std::printf("  of which items %.1f MB, uses %.1f MB, their types %.1f MB, modules %.1f MB, text %.1f MB\n",
              static_cast<double>(item_count * sizeof(page::RustItem)) / 1e6,
              static_cast<double>(use_count * sizeof(page::UseName)) / 1e6,
              static_cast<double>(impls * sizeof(page::TypeFacts)) / 1e6,
              static_cast<double>(modules * sizeof(page::ItemText)) / 1e6, static_cast<double>(text) / 1e6);
  step("items (FileItems)", last);
  std::vector<page::CrateIndex> indexes;
  indexes.reserve(tree.crates.size());
  {
    std::vector<std::vector<page::CrateFile>> files(tree.crates.size());
    std::vector<std::size_t> count(tree.crates.size());
    // Counting first lets each crate's vector be reserved at its exact size. Grown by doubling, a
    // crate of 5 files would hold room for 8, and the spare room could be counted as part of the
    // index.
    for (const page::SourceFile& f : tree.files) ++count[f.crate];
    for (std::size_t c = 0; c < tree.crates.size(); ++c) files[c].reserve(count[c]);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
      const page::SourceFile& f = tree.files[i];
      // Moved, not copied: the items were charged to the previous step, and this one should show
      // only what the indexes add.
      files[f.crate].push_back({f.page, f.source_name, {}, {}, std::move(items[i])});
    }
    items = {};
    for (std::size_t c = 0; c < tree.crates.size(); ++c) {
      indexes.push_back(page::make_crate_index(tree.crates[c].name, std::move(files[c])));
    }
  }
  step("crate indexes (paths, modules)", last);
  std::vector<page::CrateNames> names(tree.crates.size());
  for (std::size_t c = 0; c < indexes.size(); ++c) {
    // Here f is the file's position within its crate, not in tree.files.
    for (std::size_t f = 0; f < indexes[c].files.size(); ++f) {
      page::add_defined_names(names[c], f, indexes[c].files[f].items);
    }
    page::size_defined_names_exactly(names[c]);
  }
  step("definitions (CrateNames)", last);
  // The indexes and names stay alive to the end, so this last difference is what the resolver's
  // tables add on top of them.
  std::vector<page::CrateLinks> links;
  links.reserve(indexes.size());
  for (const page::CrateIndex& index : indexes) links.push_back(page::make_crate_links(index));
  step("resolver (CrateLinks)", last);
  return 0;
}
