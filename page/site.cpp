#include "page/site.h"

#include <fcntl.h>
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

#include "page/assets.h"
#include "page/block_collector.h"
#include "page/code_reading.h"
#include "page/crate_index.h"
#include "page/definitions.h"
#include "page/escape.h"
#include "page/extern_links.h"
#include "page/item_facts.h"
#include "page/link_resolver.h"
#include "page/rust_items.h"
#include "page/page_template.h"
#include "page/source_tree.h"
#include "page/temp_files.h"

namespace page {
namespace {

constexpr std::string_view program = "leafpress-page: ";

// A menu lists every file of the page's crate up to this many; beyond it,
// the files in the page's own folder, up to as many again.
constexpr std::size_t menu_limit = 100;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = write(fd, text.data(), text.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

void report(std::string_view message) {
  std::string line(program);
  line += message;
  line += '\n';
  (void)write_all(2, line);
}

// Reads a whole file; the error text when it cannot.
bool read_file(int fd, std::string& text, std::string& error) {
  text.clear();
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    text.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

bool read_path(const std::string& path, std::string& text, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    close(fd);
    return false;
  }
  const bool ok = read_file(fd, text, error);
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

std::string_view name_of(std::string_view page_path) {
  const std::size_t slash = page_path.rfind('/');
  return slash == std::string_view::npos ? page_path : page_path.substr(slash + 1);
}

// The folder of a page inside the site, made where missing; symbolic links
// already in the output folder are not followed, so nothing is written
// outside it. -1 with errno set on failure.
int open_page_dir(int top, std::string_view dir) {
  int fd = dup(top);
  std::size_t at = 0;
  while (fd >= 0 && at < dir.size()) {
    std::size_t slash = dir.find('/', at);
    if (slash == std::string_view::npos) slash = dir.size();
    const std::string name(dir.substr(at, slash - at));
    at = slash + 1;
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
      }
      next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

}  // namespace

// Under a temporary name, renamed into place, so that an interrupted run
// leaves no half page.
std::string write_site_file(int top, std::string_view page_path, std::string_view text, unsigned worker) {
  const int dir = open_page_dir(top, dir_of(page_path));
  if (dir < 0) return std::strerror(errno);
  const std::string name(name_of(page_path));
  const std::string temporary =
      "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(worker) + ".tmp";
  std::string error;
  const int fd = create_temporary(dir, temporary);
  if (fd < 0) {
    error = std::strerror(errno);
  } else {
    const bool written = write_all(fd, text);
    if (!written) error = std::strerror(errno);
    if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) unlinkat(dir, temporary.c_str(), 0);
    forget_temporary(dir, temporary);
  }
  close(dir);
  return error;
}

namespace {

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
    if (!read_file(0, source, error)) {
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
    if (fd < 0 || !read_file(fd, source, error)) {
      report(shown + ": " + (fd < 0 ? std::strerror(errno) : error));
      if (fd >= 0) close(fd);
      return status_failed;
    }
    close(fd);
  }
  const CollectedBlocks split = collect_blocks(source);
  if (split.bad_line != 0) {
    report(shown + ":" + std::to_string(split.bad_line) + ": not valid UTF-8");
    return status_failed;
  }
  // One parse gives both the items and the colours; names link within the page.
  const bool coloured = source.size() <= colour_limit;
  const CodeReading reading = read_code(source, true, coloured);
  CrateNames names;
  add_defined_names(names, 0, reading.items);
  PageInfo info;
  info.code = {source, &reading.items, &reading.tokens,
               coloured ? page_name_linker(names, 0, [](std::size_t) { return std::string(); }) : NameLinker(),
               coloured ? "" : std::string(uncoloured_note)};
  info.site_title = options.title;
  if (info.site_title.empty()) {
    info.site_title = crate_name_for_file(options.paths.empty() ? std::string("./-") : options.paths[0]);
  }
  const std::size_t slash = shown.rfind('/');
  info.source_name = options.paths.empty() || slash == std::string::npos ? shown : shown.substr(slash + 1);
  const PageAssets assets = inline_assets();
  std::string html;
  std::string summary;
  // The file alone is its crate's table.
  std::vector<CrateFile> files;
  files.push_back({"", info.source_name, {}, {}, reading.items});
  const CrateIndex crate = make_crate_index(info.site_title, std::move(files));
  const CrateLinks links = make_crate_links(crate);
  info.resolve_link = [&links](std::string_view dest, const DocsPlace& place) {
    return resolve_doc_link(links, 0, dest, place);
  };
  std::vector<DocLink> doc_links;
  info.links = &doc_links;
  render_page(split.blocks, info, assets, html, summary);
  std::vector<std::string> unresolved;
  note_unresolved(shown, doc_links, unresolved);
  for (const std::string& message : unresolved) report(message);
  if (!write_all(1, html)) {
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
  std::string problem;  // why the file gets no page, for its message
  FileItems items;      // what it defines, for the crate's table of links
};

// What the second pass makes of a file that gets a page.
struct PageOutcome {
  std::string error;    // empty when the page was written
  std::string summary;  // first sentence of the module docs, for the index
  std::vector<std::string> unresolved;  // "FILE:LINE: unresolved link to 'X'"
  std::string items;  // for a site of crates, packed (item_facts.h)
};

struct SitePlan {
  const SourceTree& tree;
  std::string site_title;
  bool title_given = false;
  const CrateSiteHooks* crates = nullptr;  // a site of crates
  std::vector<FileSurvey> surveys;                        // one per tree.files
  // Between the passes: the pages that will be written, and nothing else,
  // is what menus and the index link to.
  std::vector<std::size_t> pages;                         // indices into tree.files, in page order
  std::vector<std::vector<std::size_t>> pages_of_crate;   // the same, per crate
  std::vector<std::string> urls;                          // url_path of each file's page
  // Between the passes: each crate's table of items and the resolver's view
  // of it; a page's file is index_in_crate[i] in its crate's table.
  std::vector<CrateIndex> crate_indexes;
  std::vector<CrateLinks> crate_links;
  std::vector<std::size_t> index_in_crate;
  std::vector<CrateNames> names_of_crate;                 // for the code's links to definitions
  std::vector<std::vector<ExternCrate>> externs;          // a site of crates: per crate, those it names
};

// For each crate, the crates it names with their tables, once those are made.
void link_extern_crates(SitePlan& plan) {
  if (plan.crates == nullptr) return;
  plan.externs.resize(plan.tree.crates.size());
  for (std::size_t c = 0; c < plan.crates->extern_crates.size() && c < plan.externs.size(); ++c) {
    for (const auto& [name, d] : plan.crates->extern_crates[c]) {
      if (d >= plan.crate_indexes.size()) continue;
      ExternCrate e{name, nullptr, 0, plan.crates->index_pages[d]};
      const CrateIndex& index = plan.crate_indexes[d];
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
    for (const std::size_t i : plan.pages_of_crate[c]) {
      plan.index_in_crate[i] = files.size();
      const SourceFile& f = plan.tree.files[i];
      files.push_back({f.page, f.source_name, {}, {}, std::move(plan.surveys[i].items)});
    }
    plan.crate_indexes.push_back(make_crate_index(plan.tree.crates[c].name, std::move(files)));
  }
  for (const CrateIndex& index : plan.crate_indexes) plan.crate_links.push_back(make_crate_links(index));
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
    info.menu.push_back({prefix + plan.urls[other], f.source_name, other == file});
  }
  info.menu_more = plan.pages.size() - listed;
}

// Large buffers go back once a large file is done, so that memory follows
// the file at hand.
void let_go_if_large(std::string& buffer) {
  if (buffer.capacity() > (64u << 20)) std::string().swap(buffer);
}

// Pass 1: read and check one file, and decide whether it gets a page.
void survey_one(const SourceFile& file, std::string& source, FileSurvey& survey) {
  std::string error;
  if (!read_path(file.path, source, error)) {
    survey.problem = file.shown + ": " + error;
    return;
  }
  const CollectedBlocks split = collect_blocks(source);
  if (split.bad_line != 0) {
    let_go_if_large(source);
    survey.problem = file.shown + ":" + std::to_string(split.bad_line) + ": not valid UTF-8";
    return;
  }
  survey.items = read_rust_items(source);
  // Kept for the whole run: no room to grow.
  survey.items.items.shrink_to_fit();
  survey.items.uses.shrink_to_fit();
  let_go_if_large(source);
  survey.gets_page = true;
}

// Pass 2: read the file again, render its page and write it.
void render_one(const SitePlan& plan, int top, std::size_t index, unsigned worker, std::string& source,
                std::string& html, PageOutcome& outcome) {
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
  PageInfo info;
  std::vector<PageItemFact> facts;
  // A title given names every page; otherwise each page is named for its crate.
  info.site_title = plan.title_given ? plan.site_title : plan.tree.crates[file.crate].name;
  info.source_name = file.source_name;
  info.index_href = up_to_top(file.page) + "index.html";
  const CrateLinks& links = plan.crate_links[file.crate];
  const std::size_t in_crate = plan.index_in_crate[index];
  const std::vector<ExternCrate>* externs = plan.crates != nullptr ? &plan.externs[file.crate] : nullptr;
  info.resolve_link = [&links, in_crate, externs, &file](std::string_view dest, const DocsPlace& place) {
    if (externs != nullptr) {
      const std::optional<LinkAnswer> there = resolve_extern_link(dest, place, file.page, *externs);
      if (there && there->outcome == LinkOutcome::Resolved) return *there;
    }
    return resolve_doc_link(links, in_crate, dest, place);
  };
  std::vector<DocLink> doc_links;
  info.links = &doc_links;
  PageAssets assets;
  if (plan.crates != nullptr) {
    info.site_title = plan.crates->labels[file.crate];
    info.index_href = up_to_top(file.page) + url_path(plan.crates->index_pages[file.crate]);
    info.item_facts = &facts;
    assets.search = true;
  }
  fill_menu(plan, index, info);
  assets.prefix = up_to_top(file.page);
  // The file is parsed again for its colours: keeping every file's tree
  // from the first pass would cost thirty times the tree's size.
  const bool coloured = source.size() <= colour_limit;
  const std::vector<CodeToken> tokens = coloured ? read_code(source, false, true).tokens : std::vector<CodeToken>();
  const std::string prefix = up_to_top(file.page);
  info.code = {source, &plan.crate_indexes[file.crate].files[in_crate].items, &tokens,
               coloured ? page_name_linker(plan.names_of_crate[file.crate], index,
                                           [&](std::size_t other) { return prefix + plan.urls[other]; })
                        : NameLinker(),
               coloured ? "" : std::string(uncoloured_note)};
  html.clear();
  render_page(split.blocks, info, assets, html, outcome.summary);
  if (plan.crates != nullptr) outcome.items = pack_item_facts(facts);
  note_unresolved(file.shown, doc_links, outcome.unresolved);
  split = CollectedBlocks{};
  let_go_if_large(source);
  error = write_site_file(top, file.page, html, worker);
  let_go_if_large(html);
  if (!error.empty()) outcome.error = file.page + ": cannot write: " + error;
}

// Runs `work(worker, n)` for every n below `count` on `jobs` threads, and
// counts what is done for the progress line.
template <typename Work>
void in_parallel(std::size_t count, unsigned jobs, std::atomic<std::size_t>& done, const Work& work) {
  std::atomic<std::size_t> next{0};
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, count)));
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t n; (n = next.fetch_add(1)) < count;) {
        work(w, n);
        done.fetch_add(1);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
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
  ~Progress() {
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
bool write_assets(int top, bool search) {
  bool ok = true;
  const std::string written[][2] = {{std::string(stylesheet_name), stylesheet()},
                                    {std::string(search_script_name), search ? search_script() : std::string()}};
  for (const auto& [name, text] : written) {
    if (text.empty()) continue;
    if (const std::string error = write_site_file(top, name, text, 0); !error.empty()) {
      report(name + ": cannot write: " + error);
      ok = false;
    }
  }
  return ok;
}

int run_tree(const SourceTree& tree, const Options& options, const CrateSiteHooks* crates) {
  int status = 0;
  for (const std::string& problem : tree.problems) {
    report(problem);
    status = status_failed;
  }
  SitePlan plan{tree, options.title, !options.title.empty(), crates, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  if (plan.site_title.empty() && crates == nullptr) {
    if (tree.crates.size() == 1) {
      plan.site_title = tree.crates[0].name;
    } else {
      const std::string& first = options.paths[0];
      struct stat st;
      const bool is_dir = stat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      plan.site_title = is_dir ? crate_name_for_dir(first) : crate_name_for_file(first);
    }
  }
  const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  // Largest files first, so that no core is left with a big one at the end.
  std::vector<std::size_t> order(tree.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return tree.files[a].size > tree.files[b].size; });

  std::vector<PageOutcome> outcomes(tree.files.size());
  int top = -1;
  {
    Progress progress(2 * tree.files.size());

    // Pass 1: which files get a page.
    plan.surveys.resize(tree.files.size());
    in_parallel(order.size(), jobs, progress.done, [&](unsigned, std::size_t n) {
      thread_local std::string source;
      survey_one(tree.files[order[n]], source, plan.surveys[order[n]]);
    });
    plan.pages_of_crate.resize(tree.crates.size());
    for (const SourceFile& f : tree.files) plan.urls.push_back(url_path(f.page));
    plan.names_of_crate.resize(tree.crates.size());
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
      if (!plan.surveys[i].gets_page) continue;
      plan.pages.push_back(i);
      plan.pages_of_crate[tree.files[i].crate].push_back(i);
      add_defined_names(plan.names_of_crate[tree.files[i].crate], i, plan.surveys[i].items);
    }
    make_crate_tables(plan);
    link_extern_crates(plan);

    if (make_dirs(options.output_dir) != 0 ||
        (top = open(options.output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
      report(options.output_dir + ": " + std::strerror(errno));
      return status_failed;
    }
    if (!write_assets(top, crates != nullptr)) status = status_failed;

    // Pass 2: the pages.
    std::vector<std::size_t> page_order;
    for (const std::size_t i : order)
      if (plan.surveys[i].gets_page) page_order.push_back(i);
    progress.done += tree.files.size() - page_order.size();
    in_parallel(page_order.size(), jobs, progress.done, [&](unsigned worker, std::size_t n) {
      thread_local std::string source;
      thread_local std::string html;
      render_one(plan, top, page_order[n], worker, source, html, outcomes[page_order[n]]);
    });
  }

  std::vector<IndexEntry> entries;
  std::vector<SitePageFacts> facts(crates != nullptr ? tree.files.size() : 0);
  for (std::size_t i = 0; i < tree.files.size(); ++i) {
    // Reported, not failed: rustdoc too builds with a link it cannot resolve.
    for (const std::string& message : outcomes[i].unresolved) report(message);
    const std::string& problem = plan.surveys[i].gets_page ? outcomes[i].error : plan.surveys[i].problem;
    if (!problem.empty()) {
      report(problem);
      status = status_failed;
      continue;
    }
    if (crates != nullptr) {
      facts[i] = {true, std::move(outcomes[i].summary), std::move(outcomes[i].items)};
      continue;
    }
    const SourceFile& f = tree.files[i];
    entries.push_back({plan.urls[i], f.source_name, std::move(outcomes[i].summary), tree.crates[f.crate].name});
  }
  if (crates != nullptr) {
    if (!crates->finish(top, facts)) status = status_failed;
    close(top);
    return status;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.crate < b.crate; });
  std::string index;
  render_index(entries, plan.site_title, index);
  if (const std::string error = write_site_file(top, "index.html", index, 0); !error.empty()) {
    report("index.html: cannot write: " + error);
    status = status_failed;
  }
  close(top);
  return status;
}

int run_site(const Options& options) {
  remove_temporaries_on_signal();
  return run_tree(find_sources(options.paths), options, nullptr);
}

}  // namespace

int run_crate_site(const SourceTree& tree, const Options& options, const CrateSiteHooks& hooks) {
  remove_temporaries_on_signal();
  return run_tree(tree, options, &hooks);
}

int run_page(const Options& options) {
  if (options.output_dir.empty()) return run_single(options);
  return run_site(options);
}

}  // namespace page
