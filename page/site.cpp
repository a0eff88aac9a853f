#include "page/site.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/file.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "common/unicode.h"
#include "page/assets.h"
#include "page/file_reading.h"
#include "page/parallel.h"
#include "page/block_collector.h"
#include "page/code_reading.h"
#include "page/crate_index.h"
#include "page/definitions.h"
#include "page/escape.h"
#include "page/extern_links.h"
#include "page/item_facts.h"
#include "page/link_resolver.h"
#include "page/memory_budget.h"
#include "page/rust_items.h"
#include "page/page_template.h"
#include "page/plain_page.h"
#include "page/shown_text.h"
#include "page/site_folder.h"
#include "page/source_tree.h"
#include "page/temp_files.h"
#include "page/token_store.h"

namespace page {
namespace {

// What problems are reported under: cargo-leafpress runs the same site. Set
// before any thread starts.
std::string_view program = "leafpress-page: ";

// A menu lists every file of the page's crate up to this many; beyond it,
// the files in the page's own folder, up to as many again.
constexpr std::size_t menu_limit = 100;

void report(std::string_view message) {
  std::string line(program);
  line += message;
  line += '\n';
  (void)write_all(2, line);
}

// A file of the tree, opened for reading: -1 with the error text when it
// cannot be, or is no longer a regular file.
int open_source(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

bool read_path(const std::string& path, std::string& text, std::string& error) {
  const int fd = open_source(path, error);
  if (fd < 0) return false;
  const bool ok = read_all(fd, text, error);
  close(fd);
  return ok;
}

std::string up_to_top(std::string_view page_path) {
  std::string prefix;
  for (const char c : page_path)
    if (c == '/') prefix += "../";
  return prefix;
}

std::string_view dir_of(std::string_view page_path) {
  const std::size_t slash = page_path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : page_path.substr(0, slash);
}

PageAssets inline_assets() {
  PageAssets assets;
  assets.inline_assets = true;
  assets.stylesheet = stylesheet();
  return assets;
}

// Each link the docs could not resolve, as a message.
void note_unresolved(const std::string& shown, const std::vector<DocLink>& links, std::vector<std::string>& out) {
  for (const DocLink& link : links) {
    if (link.resolved) continue;
    std::string_view dest = link.dest;
    while (dest.size() >= 2 && dest.front() == '`' && dest.back() == '`') dest = dest.substr(1, dest.size() - 2);
    out.push_back(shown + ":" + std::to_string(link.line) + ": unresolved link to '" + std::string(dest) + "'");
  }
}

int run_single(const Options& options) {
  std::string source;
  std::string error;
  std::string shown = "standard input";
  if (options.paths.empty()) {
    if (!read_all(0, source, error)) {
      report(shown + ": " + error);
      return status_failed;
    }
  } else {
    shown = options.paths[0];
    struct stat st;
    if (stat(shown.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      report(shown + " is a folder: a site needs -o DIR");
      (void)write_all(2, usage_text);
      return status_usage;
    }
    // The file named is opened as named, link or not.
    const int fd = open(shown.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !read_all(fd, source, error)) {
      report(shown + ": " + (fd < 0 ? std::strerror(errno) : error));
      if (fd >= 0) close(fd);
      return status_failed;
    }
    close(fd);
  }
  PageInfo info;
  info.site_title = options.title;
  if (info.site_title.empty()) {
    info.site_title = crate_name_for_file(options.paths.empty() ? std::string("./-") : options.paths[0]);
  }
  info.site_title = shown_text(info.site_title);
  const std::size_t slash = shown.rfind('/');
  info.source_name =
      shown_text(options.paths.empty() || slash == std::string::npos ? shown : shown.substr(slash + 1));
  std::string html;
  CollectedBlocks split;
  if (source.size() <= plain_page_size) {
    split = collect_blocks(source);
  } else if (const std::size_t valid = common::valid_utf8_prefix(source); valid != source.size()) {
    split.bad_line = 1 + static_cast<std::size_t>(
                             std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(valid), '\n'));
  }
  if (split.bad_line != 0) {
    report(shown + ":" + std::to_string(split.bad_line) + ": not valid UTF-8");
    return status_failed;
  }
  if (source.size() > plain_page_size ||
      !fits_layout({source.size(), count_tokens(source), split.blocks.size()})) {
    const std::string note = plain_page_note(source.size(), split.blocks.size());
    split = CollectedBlocks{};
    report(shown + ": " + note);
    PageAssets assets;
    assets.inline_assets = true;
    assets.stylesheet = stylesheet();
    const PlainPage page = plain_page(info, assets, note);
    bool written = write_all(1, page.head);
    for (std::size_t at = 0; written && at < source.size(); at += 1 << 20) {
      html.clear();
      append_escaped(std::string_view(source).substr(at, 1 << 20), html);
      written = write_all(1, html);
    }
    if (!written || !write_all(1, page.tail)) {
      report(std::string("cannot write standard output: ") + std::strerror(errno));
      return status_failed;
    }
    return 0;
  }
  // One parse gives both the items and the colours; names link within the page.
  const bool coloured = source.size() <= colour_limit;
  CodeReading reading = read_code(source, true, coloured);
  std::string summary;
  // The file alone is its crate's table.
  std::vector<CrateFile> files;
  files.push_back({"", info.source_name, {}, {}, std::move(reading.items)});
  const CrateIndex crate = make_crate_index(info.site_title, std::move(files));
  CrateNames names;
  add_defined_names(names, 0, crate.files[0].items);
  size_defined_names_exactly(names);
  info.code = {source, &crate.files[0].items, &reading.tokens,
               coloured ? page_name_linker(names, 0, [](std::size_t) { return std::string(); }) : NameLinker(),
               coloured ? "" : std::string(uncoloured_note)};
  const CrateLinks links = make_crate_links(crate);
  LinkMemo memo;
  info.resolve_link = [&links, &memo](std::string_view dest, const DocsPlace& place) {
    return resolve_doc_link(links, 0, dest, place, memo);
  };
  std::vector<DocLink> doc_links;
  info.links = &doc_links;
  bool written = true;
  const PageFlush flush = [&written](std::string& text) {
    written = written && write_all(1, text);
    text.clear();
  };
  render_page(split.blocks, info, inline_assets(), html, summary, &flush);
  std::vector<std::string> unresolved;
  note_unresolved(shown, doc_links, unresolved);
  for (const std::string& message : unresolved) report(message);
  flush(html);
  if (!written) {
    report(std::string("cannot write standard output: ") + std::strerror(errno));
    return status_failed;
  }
  return 0;
}

// What the first pass learns of one file. Only small facts are kept, for
// the whole run, while the file's text is let go: memory follows the largest
// file, not the tree.
struct FileSurvey {
  bool gets_page = false;
  bool plain = false;   // too large to lay out: a plain page (plain_page.h)
  std::size_t blocks = 0;  // documentation and code blocks; 0 for a file too large to split
  std::uint64_t cost = 0;  // the memory its page takes at most in the second pass, for the budget
  std::string problem;  // why the file gets no page, for its message
  FileItems items;      // what it defines, for the crate's table of links
  StoredTokens tokens;  // its colour tokens, from the same parse, for the second pass
};

// What the second pass makes of a file that gets a page.
struct PageOutcome {
  std::string error;    // empty when the page was written
  std::string summary;  // first sentence of the module docs, for the index
  std::vector<std::string> unresolved;  // "FILE:LINE: unresolved link to 'X'"
  // For a site of crates, packed (item_facts.h): in the store, or here.
  std::string items;
  StoredBytes items_stored;
};

struct SitePlan {
  const SourceTree& tree;
  std::string site_title;   // shown_text
  bool title_given = false;
  std::string output_shown;  // the output folder as given, for messages
  const CrateSiteHooks* crates = nullptr;  // a site of crates
  std::vector<FileSurvey> surveys;  // one per tree.files
  // Between the passes: the pages that will be written, and nothing else,
  // is what menus and the index link to.
  std::vector<std::size_t> pages;                        // indices into tree.files, in page order
  std::vector<std::vector<std::size_t>> pages_of_crate;  // the same, per crate
  std::vector<std::string> urls;                         // url_path of each file's page
  std::vector<std::string> labels;                       // shown_text of each source_name
  std::vector<std::string> crate_names;                  // shown_text of each crate's name
  // Between the passes: each crate's table of items and the resolver's view
  // of it; a page's file is index_in_crate[i] in its crate's table.
  std::vector<CrateIndex> crate_indexes;
  std::vector<CrateLinks> crate_links;
  std::vector<std::size_t> index_in_crate;
  std::vector<CrateNames> names_of_crate;                 // for the code's links to definitions
  std::vector<std::vector<ExternCrate>> externs;          // a site of crates: per crate, those it names
  TokenStore* tokens = nullptr;                           // the first pass's colour tokens
  MemoryBudget* budget = nullptr;                         // what the workers' files take together
};

// A kept crate's table stands in for the one its pages would give; its
// files are numbered after the tree's, their urls beside the tree's.
void take_kept_tables(SitePlan& plan) {
  if (plan.crates == nullptr) return;
  for (std::size_t c = 0; c < plan.crates->kept.size() && c < plan.crate_links.size(); ++c) {
    const CrateIndex* kept = plan.crates->kept[c];
    if (kept == nullptr) continue;
    plan.crate_links[c] = make_crate_links(*kept);
    for (std::size_t f = 0; f < kept->files.size(); ++f) {
      add_defined_names(plan.names_of_crate[c], plan.urls.size(), kept->files[f].items);
      plan.urls.push_back(url_path(kept->files[f].page));
    }
  }
}

// For each crate, the crates it names with their tables, once those are made.
void link_extern_crates(SitePlan& plan) {
  if (plan.crates == nullptr) return;
  plan.externs.resize(plan.tree.crates.size());
  for (std::size_t c = 0; c < plan.crates->extern_crates.size() && c < plan.externs.size(); ++c) {
    for (const auto& [name, d] : plan.crates->extern_crates[c]) {
      if (d >= plan.crate_indexes.size()) continue;
      ExternCrate e{name, nullptr, 0, plan.crates->index_pages[d], &plan.names_of_crate[d]};
      const CrateIndex& index = *plan.crate_links[d].index;
      for (std::size_t f = 0; f < index.files.size(); ++f) {
        if (index.files[f].target == "lib" && index.files[f].module.empty()) {
          e.links = &plan.crate_links[d];
          e.root = f;
        }
      }
      plan.externs[c].push_back(std::move(e));
    }
  }
}

void make_crate_tables(SitePlan& plan) {
  plan.index_in_crate.assign(plan.tree.files.size(), 0);
  for (std::size_t c = 0; c < plan.tree.crates.size(); ++c) {
    std::vector<CrateFile> files;
    files.reserve(plan.pages_of_crate[c].size());
    for (const std::size_t i : plan.pages_of_crate[c]) {
      plan.index_in_crate[i] = files.size();
      const SourceFile& f = plan.tree.files[i];
      files.push_back({f.page, f.source_name, {}, {}, std::move(plan.surveys[i].items)});
    }
    plan.crate_indexes.push_back(make_crate_index(plan.tree.crates[c].name, std::move(files)));
  }
  // The names point into the indexes' items, which stay where they are from here.
  plan.names_of_crate.resize(plan.tree.crates.size());
  for (std::size_t c = 0; c < plan.tree.crates.size(); ++c) {
    const std::vector<CrateFile>& files = plan.crate_indexes[c].files;
    for (std::size_t k = 0; k < files.size(); ++k) {
      add_defined_names(plan.names_of_crate[c], plan.pages_of_crate[c][k], files[k].items);
    }
  }
  for (const CrateIndex& index : plan.crate_indexes) plan.crate_links.push_back(make_crate_links(index));
}

// The site's own files in its top folder, beside the pages.
std::vector<std::string> own_files(bool search) {
  std::vector<std::string> files{std::string(stylesheet_name), "index.html"};
  if (search) files.emplace_back(search_script_name);
  return files;
}

void fill_menu(const SitePlan& plan, std::size_t file, PageInfo& info) {
  const SourceFile& me = plan.tree.files[file];
  const std::vector<std::size_t>& same_crate = plan.pages_of_crate[me.crate];
  const std::string prefix = up_to_top(me.page);
  const bool whole_crate = same_crate.size() <= menu_limit;
  std::size_t listed = 0;
  for (const std::size_t other : same_crate) {
    const SourceFile& f = plan.tree.files[other];
    if (!whole_crate && dir_of(f.page) != dir_of(me.page)) continue;
    if (listed == menu_limit) break;
    ++listed;
    info.menu.push_back({prefix + plan.urls[other], plan.labels[other], other == file});
  }
  info.menu_more = plan.pages.size() + (plan.crates != nullptr ? plan.crates->kept_pages : 0) - listed;
}

// Freed memory goes back to the system. After the first pass its kept
// tables lie all over the heap that its parses grew, so free() alone gives
// back none of it, and the rest of the run would stay at the first pass's
// peak.
void give_back_freed() { malloc_trim(0); }

// Large buffers go back once a large file is done, so that memory follows
// the file at hand.
void let_go_if_large(std::string& buffer) {
  if (buffer.capacity() > (256u << 10)) std::string().swap(buffer);
}

// After a large file, what the heaps of all the threads hold free goes
// back to the system: each worker's heap would otherwise keep the most its
// files took, and memory would follow the workers, not the budget.
void give_back_if_large(std::uint64_t cost) {
  if (cost > (1u << 20)) malloc_trim(0);
}

// A name of the page's path that no folder can hold, or empty.
std::string_view overlong_name(std::string_view page_path) {
  for (std::size_t at = 0; at < page_path.size();) {
    std::size_t slash = page_path.find('/', at);
    if (slash == std::string_view::npos) slash = page_path.size();
    if (slash - at > NAME_MAX) return page_path.substr(at, slash - at);
    at = slash + 1;
  }
  return {};
}

// Pass 1: read and check one file, and decide whether it gets a page.
void survey_one(const SourceFile& file, std::string& source, TokenStore& store, MemoryBudget& budget,
                FileSurvey& survey) {
  if (const std::string_view name = overlong_name(file.page); !name.empty()) {
    survey.problem = file.shown + ": its page's name would be " + std::to_string(name.size()) +
                     " bytes long, more than a folder can hold (" + std::to_string(NAME_MAX) + ")";
    return;
  }
  std::string error;
  if (file.size > plain_page_size) {
    const int fd = open_source(file.path, error);
    if (fd < 0) {
      survey.problem = file.shown + ": " + error;
      return;
    }
    std::size_t bad_line = 0;
    const int failed = copy_escaped(fd, -1, bad_line);
    close(fd);
    if (failed != 0) {
      survey.problem = file.shown + ": " + std::strerror(failed);
    } else if (bad_line != 0) {
      survey.problem = file.shown + ":" + std::to_string(bad_line) + ": not valid UTF-8";
    } else {
      survey.gets_page = survey.plain = true;
    }
    return;
  }
  if (!read_path(file.path, source, error)) {
    survey.problem = file.shown + ": " + error;
    return;
  }
  CollectedBlocks split = collect_blocks(source);
  const std::size_t bad_line = split.bad_line;
  survey.blocks = split.blocks.size();
  split = CollectedBlocks{};
  if (bad_line == 0) {
    const LayoutFacts facts{source.size(), count_tokens(source), survey.blocks};
    survey.plain = !fits_layout(facts);
    survey.gets_page = true;
    // A plain page has no items; its file is not parsed, which would take
    // memory it has no room for. The one parse gives the colours too,
    // which the second pass reads back.
    if (!survey.plain) {
      survey.cost = render_cost(facts);
      const BudgetShare share(budget, reserved_cost(facts));
      const bool coloured = source.size() <= colour_limit && store.open();
      // Packed as the pieces are read: a few bytes a token instead of sixteen.
      PackedTokens packed;
      const TokenPieces pack = [&packed](const std::vector<CodeToken>& piece) { pack_tokens(piece, packed); };
      CodeReading reading = read_code(source, true, coloured, &pack);
      survey.items = std::move(reading.items);
      if (coloured) survey.tokens = store.store(packed, source);
      reading = CodeReading{};
      give_back_if_large(survey.cost);
    }
    // Kept for the whole run: no room to grow, and less room for the rest.
    size_file_items_exactly(survey.items);
    budget.keep(heap_bytes(survey.items));
  } else {
    survey.problem = file.shown + ":" + std::to_string(bad_line) + ": not valid UTF-8";
  }
  let_go_if_large(source);
}

PageInfo page_info(const SitePlan& plan, std::size_t index) {
  const SourceFile& file = plan.tree.files[index];
  PageInfo info;
  // A title given names every page; otherwise each page is named for its
  // crate. A site of crates links each page to its crate's index.
  info.site_title = plan.title_given ? plan.site_title : plan.crate_names[file.crate];
  info.source_name = plan.labels[index];
  info.index_href = up_to_top(file.page) + "index.html";
  if (plan.crates != nullptr) {
    info.site_title = plan.crate_names[file.crate];
    info.index_href = up_to_top(file.page) + url_path(plan.crates->index_pages[file.crate]);
  }
  return info;
}

std::string not_written(const SitePlan& plan, const SourceFile& file, const std::string& error) {
  return plan.output_shown + "/" + file.page + ": cannot write: " + error;
}

// Pass 2 for a file too large to lay out: its plain page, written as the
// file is read.
void write_plain(const SitePlan& plan, int top, std::size_t index, unsigned worker, PageOutcome& outcome) {
  const SourceFile& file = plan.tree.files[index];
  std::string error;
  const int in = open_source(file.path, error);
  if (in < 0) {
    outcome.error = file.shown + ": " + error;
    return;
  }
  PageAssets assets;
  assets.prefix = up_to_top(file.page);
  struct stat st;
  const std::uint64_t size = fstat(in, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : file.size;
  const PlainPage page = plain_page(page_info(plan, index), assets, plain_page_note(size, plan.surveys[index].blocks));
  std::size_t bad_line = 0;
  int read_failed = 0;
  error = write_site_file_by(top, file.page, worker, [&](int out) {
    if (!write_all(out, page.head)) return errno;
    read_failed = copy_escaped(in, out, bad_line);
    if (read_failed != 0 || bad_line != 0) return read_failed != 0 ? read_failed : EILSEQ;
    return write_all(out, page.tail) ? 0 : errno;
  });
  close(in);
  if (bad_line != 0) {
    outcome.error = file.shown + ":" + std::to_string(bad_line) + ": not valid UTF-8";
  } else if (read_failed != 0) {
    outcome.error = file.shown + ": " + std::strerror(read_failed);
  } else if (!error.empty()) {
    outcome.error = not_written(plan, file, error);
  }
}

// Pass 2: read the file again, render its page and write it.
void render_one(const SitePlan& plan, int top, std::size_t index, unsigned worker, std::string& source,
                std::string& html, PageOutcome& outcome) {
  if (plan.surveys[index].plain) return write_plain(plan, top, index, worker, outcome);
  const BudgetShare share(*plan.budget, plan.surveys[index].cost);
  const SourceFile& file = plan.tree.files[index];
  std::string error;
  if (!read_path(file.path, source, error)) {
    outcome.error = file.shown + ": " + error;
    return;
  }
  CollectedBlocks split = collect_blocks(source);
  if (split.bad_line != 0) {  // changed since the first pass
    outcome.error = file.shown + ":" + std::to_string(split.bad_line) + ": not valid UTF-8";
    return;
  }
  PageInfo info = page_info(plan, index);
  std::vector<PageItemFact> facts;
  const CrateLinks& links = plan.crate_links[file.crate];
  const std::size_t in_crate = plan.index_in_crate[index];
  const std::vector<ExternCrate>* externs = plan.crates != nullptr ? &plan.externs[file.crate] : nullptr;
  const FileItems* uses = &links.index->files[in_crate].items;
  LinkMemo memo;
  info.resolve_link = [&links, in_crate, externs, uses, &file, &memo](std::string_view dest, const DocsPlace& place) {
    if (externs == nullptr) return resolve_doc_link(links, in_crate, dest, place, memo);
    // A path that starts with another crate's name goes there; a name that a
    // `use` brings in from another crate, when the crate itself has no such item.
    const std::optional<LinkAnswer> there = resolve_extern_link(dest, place, file.page, *externs);
    if (there && there->outcome == LinkOutcome::Resolved) return *there;
    const LinkAnswer here = resolve_doc_link(links, in_crate, dest, place, memo);
    if (!here.elsewhere.empty()) {
      // The crate's own `use` of another crate's item (`pub use rand_core::RngCore`).
      const std::optional<LinkAnswer> there_too = resolve_extern_link(here.elsewhere, place, file.page, *externs);
      if (there_too && there_too->outcome == LinkOutcome::Resolved) return *there_too;
    }
    if (here.outcome != LinkOutcome::Unresolved) return here;
    const std::optional<LinkAnswer> used = resolve_extern_link(dest, place, file.page, *externs, uses);
    return used && used->outcome == LinkOutcome::Resolved ? *used : here;
  };
  std::vector<DocLink> doc_links;
  info.links = &doc_links;
  PageAssets assets;
  if (plan.crates != nullptr) {
    info.item_facts = &facts;
    assets.search = true;
  }
  fill_menu(plan, index, info);
  assets.prefix = up_to_top(file.page);
  // The first pass's tokens, read back a run at a time as the code column
  // goes, unless they could not be kept or the file changed since: then it
  // is parsed again.
  const bool coloured = source.size() <= colour_limit;
  std::vector<CodeToken> tokens;
  TokenReader reader;
  TokenFeed feed;
  const auto start_tokens = [&] {
    feed = TokenFeed();
    if (!plan.tokens->open_reader(plan.surveys[index].tokens, source, reader)) return false;
    feed.more = [&reader](std::vector<CodeToken>& window) { return reader.read(window, 4096); };
    return true;
  };
  const bool fed = coloured && start_tokens();
  if (coloured && !fed) tokens = read_code(source, false, true).tokens;
  const std::string prefix = up_to_top(file.page);
  info.code = {source, &plan.crate_indexes[file.crate].files[in_crate].items, &tokens,
               !coloured ? NameLinker()
               : externs == nullptr
                   ? page_name_linker(plan.names_of_crate[file.crate], index,
                                      [&](std::size_t other) { return prefix + plan.urls[other]; })
                   : extern_name_linker(page_name_linker(plan.names_of_crate[file.crate], index,
                                                         [&](std::size_t other) { return prefix + plan.urls[other]; }),
                                        *externs, *uses, [&](std::size_t other) { return prefix + plan.urls[other]; }),
               coloured ? "" : std::string(uncoloured_note), fed ? &feed : nullptr};
  // Written as it is made, a piece at a time.
  html.clear();
  bool rendered = false;
  error = write_site_file_by(top, file.page, worker, [&](int out) {
    int failed = 0;
    const PageFlush flush = [out, &failed](std::string& text) {
      if (failed == 0 && !write_all(out, text)) failed = errno;
      text.clear();
    };
    render_page(split.blocks, info, assets, html, outcome.summary, &flush);
    rendered = true;
    flush(html);
    return failed;
  });
  // A page that could not even be begun still tells its summary and links.
  if (!rendered) {
    if (fed) start_tokens();
    render_page(split.blocks, info, assets, html, outcome.summary);
  }
  if (plan.crates != nullptr) {
    // A tree's items take more than its largest file: they wait on disk.
    std::string packed = pack_item_facts(facts);
    outcome.items_stored = plan.tokens->store_bytes(packed);
    if (!outcome.items_stored.stored) outcome.items = std::move(packed);
  }
  note_unresolved(file.shown, doc_links, outcome.unresolved);
  split = CollectedBlocks{};
  let_go_if_large(source);
  let_go_if_large(html);
  give_back_if_large(plan.surveys[index].cost);
  if (!error.empty()) outcome.error = not_written(plan, file, error);
}

// On a terminal, a line on standard error that counts the files done.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total) {
    if (isatty(2) != 1) return;
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!finished_) {
        const std::string line = "\r" + std::string(program) + std::to_string(done.load()) + "/" +
                                 std::to_string(total_) + " files";
        (void)write_all(2, line);
        wake_.wait_for(lock, std::chrono::milliseconds(100));
      }
    });
  }
  ~Progress() { stop(); }
  // Clears the line, so that a message can follow.
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    thread_.join();
    (void)write_all(2, "\r\033[K");
  }
  std::atomic<std::size_t> done{0};

 private:
  std::size_t total_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread thread_;
};

int make_dirs(const std::string& path) {
  std::string built;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    built = path.substr(0, slash);
    at = slash + 1;
    if (built.empty()) continue;
    if (mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// The site's stylesheet, and the search script when the site has a search
// index; false when one could not be written.
bool write_assets(int top, const std::string& output_shown, bool search) {
  bool ok = true;
  const std::string written[][2] = {{std::string(stylesheet_name), stylesheet()},
                                    {std::string(search_script_name), search ? search_script() : std::string()}};
  for (const auto& [name, text] : written) {
    if (text.empty()) continue;
    if (const std::string error = write_site_file(top, name, text, 0); !error.empty()) {
      report(output_shown + "/" + name + ": cannot write: " + error);
      ok = false;
    }
  }
  return ok;
}

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) == nullptr ? std::string() : std::string(buffer);
}

bool below(const std::string& path, const std::string& folder) {
  return folder == "/" || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

constexpr std::string_view force_hint = " (--force writes there all the same)";

// Why the site may not be written into the output folder, or empty: it is
// neither missing, empty nor a site of the tool's own, or it holds sources.
std::string refusal(const Options& options, const std::string& output_shown, const SiteFolder& folder,
                    const SourceTree& tree) {
  if (folder.kind == FolderKind::NotAFolder) return output_shown + ": not a folder";
  if (folder.kind == FolderKind::Other) {
    return output_shown + ": " +
           (folder.error.empty() ? "holds files that leafpress-page did not write; not written into"
                                 : folder.error) +
           (folder.error.empty() ? std::string(force_hint) : std::string());
  }
  if (folder.kind == FolderKind::Missing) return {};
  const std::string dir = real_path(options.output_dir);
  if (dir.empty()) return {};
  for (const Root& root : tree.roots) {
    if (root.real == dir || below(root.real, dir)) {
      return output_shown + ": holds " + root.shown + ", whose pages would go among its files; not written into" +
             std::string(force_hint);
    }
  }
  bool inside_a_root = tree.roots.empty();  // a tree given whole: look at every file
  for (const Root& root : tree.roots) inside_a_root = inside_a_root || below(dir, root.real);
  if (inside_a_root) {
    for (const SourceFile& file : tree.files) {
      if (below(real_path(file.path), dir)) {
        return output_shown + ": holds " + file.shown + ", a file of the site's sources; not written into" +
               std::string(force_hint);
      }
    }
  }
  return {};
}

// Pages whose path a file or folder of the site already takes (a source
// folder named "index.html", two PATHs whose names meet) get none.
void refuse_taken_paths(SitePlan& plan) {
  std::unordered_set<std::string> files;
  for (const std::string& f : own_files(plan.crates != nullptr)) files.insert(f);
  files.emplace(marker_name);
  std::unordered_set<std::string> folders;
  for (std::size_t i = 0; i < plan.tree.files.size(); ++i) {
    if (!plan.surveys[i].gets_page) continue;
    const std::string& page = plan.tree.files[i].page;
    for (std::size_t slash = page.find('/'); slash != std::string::npos; slash = page.find('/', slash + 1)) {
      folders.insert(page.substr(0, slash));
    }
  }
  for (std::size_t i = 0; i < plan.tree.files.size(); ++i) {
    FileSurvey& survey = plan.surveys[i];
    if (!survey.gets_page) continue;
    const SourceFile& file = plan.tree.files[i];
    std::string_view taken;
    if (folders.contains(file.page)) taken = "a folder of the site";
    for (std::size_t slash = file.page.find('/'); taken.empty() && slash != std::string::npos;
         slash = file.page.find('/', slash + 1)) {
      if (files.contains(file.page.substr(0, slash))) taken = "a file of the site";
    }
    if (taken.empty() && !files.insert(file.page).second) taken = "a file of the site";
    if (taken.empty()) continue;
    survey.gets_page = survey.plain = false;
    survey.problem = file.shown + ": gets no page: " + plan.output_shown + "/" + file.page + " would be " +
                     std::string(taken);
  }
}

int run_tree(const SourceTree& tree, const Options& options, const CrateSiteHooks* crates) {
  std::string output_shown = options.output_dir;
  while (output_shown.size() > 1 && output_shown.back() == '/') output_shown.pop_back();
  const SiteFolder folder = look_at_folder(options.output_dir);
  if (!options.force || folder.kind == FolderKind::NotAFolder) {
    if (const std::string why = refusal(options, output_shown, folder, tree); !why.empty()) {
      report(why);
      return status_usage;
    }
  }
  int status = 0;
  for (const std::string& skipped : tree.skipped) report(skipped);
  for (const std::string& problem : tree.problems) {
    report(problem);
    status = status_failed;
  }
  SitePlan plan{tree, shown_text(options.title), !options.title.empty(), output_shown, crates, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  if (plan.site_title.empty() && crates == nullptr) {
    if (tree.crates.size() == 1) {
      plan.site_title = shown_text(tree.crates[0].name);
    } else {
      const std::string& first = options.paths[0];
      struct stat st;
      const bool is_dir = stat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      plan.site_title = shown_text(is_dir ? crate_name_for_dir(first) : crate_name_for_file(first));
    }
  }
  for (std::size_t c = 0; c < tree.crates.size(); ++c) {
    plan.crate_names.push_back(shown_text(crates != nullptr ? crates->labels[c] : tree.crates[c].name));
  }
  const unsigned jobs = jobs_or_cores(options.jobs);
  // Largest files first, so that no core is left with a big one at the end.
  std::vector<std::size_t> order(tree.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return tree.files[a].size > tree.files[b].size; });

  Progress progress(2 * tree.files.size());
  // The folder is taken before the first pass, whose tokens are kept in it.
  int top = -1;
  if (make_dirs(options.output_dir) != 0 ||
      (top = open(options.output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    progress.stop();
    report(output_shown + ": " + std::strerror(errno));
    return status_failed;
  }
  // One run at a time in a folder: another one's temporary files are not stale.
  if (flock(top, LOCK_EX | LOCK_NB) != 0) {
    progress.stop();
    report(output_shown + ": " + (errno == EWOULDBLOCK ? std::string("another leafpress-page is writing there")
                                                       : std::string(std::strerror(errno))));
    close(top);
    return status_failed;
  }
  // Not in /tmp, which may be memory.
  TokenStore tokens(top);
  plan.tokens = &tokens;
  // The files worked on at once, with what the run keeps, take no more than
  // the largest page may take alone (plain_page.h), however many workers
  // there are.
  std::uint64_t largest = 0;
  for (const SourceFile& f : tree.files) largest = std::max(largest, std::min<std::uint64_t>(f.size, plain_page_size));
  const std::uint64_t bound = layout_budget_per_byte * largest + layout_budget;
  const std::uint64_t memory = bound - layout_fixed;
  const MemoryWatch watch(bound);
  MemoryBudget budget(memory - std::min(memory, heap_in_use()));
  plan.budget = &budget;
  // Pass 1: which files get a page.
  plan.surveys.resize(tree.files.size());
  in_parallel(order.size(), jobs, [&](unsigned, std::size_t n) {
    thread_local std::string source;
    survey_one(tree.files[order[n]], source, tokens, budget, plan.surveys[order[n]]);
    progress.done.fetch_add(1);
  });
  give_back_freed();
  refuse_taken_paths(plan);
  plan.pages_of_crate.resize(tree.crates.size());
  for (const SourceFile& f : tree.files) {
    plan.urls.push_back(url_path(f.page));
    plan.labels.push_back(shown_text(f.source_name));
  }
  std::vector<std::string> site_files = own_files(crates != nullptr);
  for (std::size_t i = 0; i < tree.files.size(); ++i) {
    if (!plan.surveys[i].gets_page) continue;
    plan.pages.push_back(i);
    plan.pages_of_crate[tree.files[i].crate].push_back(i);
    site_files.push_back(tree.files[i].page);
  }
  make_crate_tables(plan);
  take_kept_tables(plan);
  for (CrateNames& names : plan.names_of_crate) size_defined_names_exactly(names);
  link_extern_crates(plan);
  if (crates != nullptr) site_files.insert(site_files.end(), crates->kept_files.begin(), crates->kept_files.end());

  // Of an earlier site only the files it wrote are replaced.
  std::vector<std::string> earlier;
  if (folder.kind == FolderKind::Site) {
    earlier = files_of_site(top);
    const std::set<std::string> own(earlier.begin(), earlier.end());
    std::size_t taken = 0;
    for (const std::string& f : site_files) {
      if (own.contains(f) || !present_in_site(top, f)) continue;
      if (taken++ == 0) progress.stop();
      if (!options.force) report(output_shown + "/" + f + ": leafpress-page did not write it; not replaced" +
                                 std::string(force_hint));
    }
    if (taken != 0 && !options.force) {
      report("nothing written");
      close(top);
      return status_usage;
    }
  }

  if (folder.kind == FolderKind::Site) {
    earlier = files_of_site(top);
    sweep_temporaries(top);
  }
  // Claimed before anything is written, so that a run cut short leaves a
  // folder that the next run knows for its own.
  {
    std::vector<std::string> claimed = earlier;
    claimed.insert(claimed.end(), site_files.begin(), site_files.end());
    std::sort(claimed.begin(), claimed.end());
    claimed.erase(std::unique(claimed.begin(), claimed.end()), claimed.end());
    if (const std::string error = write_marker(top, claimed); !error.empty()) {
      progress.stop();
      report(output_shown + "/" + std::string(marker_name) + ": cannot write: " + error);
      close(top);
      return status_failed;
    }
  }
  const bool assets_written = write_assets(top, output_shown, crates != nullptr);

  // Pass 2: the pages, beside the tables.
  MemoryBudget page_budget(memory - std::min(memory, heap_in_use()));
  plan.budget = &page_budget;
  std::vector<std::size_t> page_order;
  for (const std::size_t i : order)
    if (plan.surveys[i].gets_page) page_order.push_back(i);
  progress.done += tree.files.size() - page_order.size();
  std::vector<PageOutcome> outcomes(tree.files.size());
  in_parallel(page_order.size(), jobs, [&](unsigned worker, std::size_t n) {
    thread_local std::string source;
    thread_local std::string html;
    render_one(plan, top, page_order[n], worker, source, html, outcomes[page_order[n]]);
    progress.done.fetch_add(1);
  });
  progress.stop();
  if (!assets_written) status = status_failed;

  std::vector<IndexEntry> entries;
  std::vector<SitePageFacts> facts(crates != nullptr ? tree.files.size() : 0);
  for (std::size_t i = 0; i < tree.files.size(); ++i) {
    // Reported, not failed: rustdoc too builds with a link it cannot resolve.
    for (const std::string& message : outcomes[i].unresolved) report(message);
    const FileSurvey& survey = plan.surveys[i];
    const std::string& problem = survey.gets_page ? outcomes[i].error : survey.problem;
    if (!problem.empty()) {
      report(problem);
      status = status_failed;
      continue;
    }
    const SourceFile& f = tree.files[i];
    if (survey.plain) report(f.shown + ": " + plain_page_note(f.size, survey.blocks));
    if (crates != nullptr) {
      facts[i] = {true, std::move(outcomes[i].summary), std::move(outcomes[i].items), outcomes[i].items_stored,
                  &tokens};
      continue;
    }
    entries.push_back({plan.urls[i], plan.labels[i], std::move(outcomes[i].summary), plan.crate_names[f.crate]});
  }
  if (crates != nullptr) {
    // The resolver's views of the tables are done with once the pages are
    // written: the rest of the site needs only the tables, which `finish`
    // releases a crate at a time.
    std::vector<CrateLinks>().swap(plan.crate_links);
    std::vector<CrateNames>().swap(plan.names_of_crate);
    std::vector<std::vector<ExternCrate>>().swap(plan.externs);
    if (!crates->finish(top, facts, plan.crate_indexes)) status = status_failed;
  } else {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.crate < b.crate; });
    std::string index;
    render_index(entries, plan.site_title, index);
    if (const std::string error = write_site_file(top, "index.html", index, 0); !error.empty()) {
      report(output_shown + "/index.html: cannot write: " + error);
      status = status_failed;
    }
  }

  // The site stays true to the tree: pages of files that are gone, or got
  // no page this time, go.
  for (std::string& f : take_written(top))
    if (f != marker_name) site_files.push_back(std::move(f));
  std::sort(site_files.begin(), site_files.end());
  site_files.erase(std::unique(site_files.begin(), site_files.end()), site_files.end());
  std::vector<std::string> stale;
  for (const std::string& f : earlier)
    if (!std::binary_search(site_files.begin(), site_files.end(), f)) stale.push_back(f);
  for (const std::string& problem : remove_from_site(top, stale)) {
    report(output_shown + "/" + problem);
    status = status_failed;
  }
  if (const std::string error = write_marker(top, site_files); !error.empty()) {
    report(output_shown + "/" + std::string(marker_name) + ": cannot write: " + error);
    status = status_failed;
  }
  close(top);
  return status;
}

// Buffers of 256 KB and more are mapped apart and go back to the system when
// freed. Left to itself, the allocator raises that line to the largest buffer
// freed so far, and a large file's buffers then stay in the heap while the next
// ones are made: memory would follow two files, not one.
void large_buffers_apart() { mallopt(M_MMAP_THRESHOLD, 256 << 10); }

int run_site(const Options& options) {
  remove_temporaries_on_signal();
  const SourceTree tree = find_sources(options.paths);
  // A PATH that is not there is a wrong command: nothing is written.
  if (!tree.missing.empty()) {
    for (const std::string& missing : tree.missing) report(missing);
    report("nothing written");
    return status_failed;
  }
  return run_tree(tree, options, nullptr);
}

}  // namespace

std::string page_items(const SitePageFacts& page) {
  if (!page.items_stored.stored || page.store == nullptr) return page.items;
  std::string items;
  page.store->load_bytes(page.items_stored, items);
  return items;
}

int run_crate_site(const SourceTree& tree, const Options& options, const CrateSiteHooks& hooks) {
  program = "cargo-leafpress: ";
  large_buffers_apart();
  remove_temporaries_on_signal();
  return run_tree(tree, options, &hooks);
}

int run_page(const Options& options) {
  large_buffers_apart();
  if (options.output_dir.empty()) return run_single(options);
  return run_site(options);
}

}  // namespace page
