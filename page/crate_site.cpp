#include "page/crate_site.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "page/crate_pages.h"
#include "page/crate_table.h"
#include "page/docs_html.h"
#include "page/item_facts.h"
#include "page/escape.h"
#include "page/file_reading.h"
#include "page/module_tree.h"
#include "page/parallel.h"
#include "page/search_index.h"
#include "page/site_folder.h"
#include "page/site.h"

namespace page {
namespace {

constexpr std::string_view program = "cargo-leafpress: ";

void report(std::string_view message) {
  std::string line(program);
  line += message;
  line += '\n';
  (void)!write(2, line.data(), line.size());
}

std::string base_name(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of `path` below `dir`, or empty when it is not below it.
std::string below(const std::string& path, const std::string& dir) {
  if (path.size() > dir.size() + 1 && path.starts_with(dir) && path[dir.size()] == '/') {
    return path.substr(dir.size() + 1);
  }
  return {};
}

const char* kind_label(DependencyKind kind) {
  switch (kind) {
    case DependencyKind::Normal: return "";
    case DependencyKind::Build: return "build";
    case DependencyKind::Dev: return "dev";
  }
  return "";
}

// Its memory back to the heap: a string or vector cleared, or assigned or
// moved an empty one, keeps its buffer.
template <class T>
void release(T& x) {
  T().swap(x);
}

struct CratePlan {
  const CargoPackage* package = nullptr;
  std::string folder;      // in the site
  std::string code_name;   // the library's name in code, else the package's
  ModuleTree modules;
  std::vector<std::size_t> page_of_file;  // per modules.files: index in SourceTree::files
};

std::string lib_name(const CargoPackage& p) {
  if (!p.targets.empty() && p.targets.front().is_lib) return p.targets.front().name;
  std::string name = p.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The README as rustdoc renders docs. A relative link to a file of the
// package that has a page goes to the page; one to a file the site does not
// hold is shown as its text rather than as a dead link.
void render_readme(std::string_view text, const CargoPackage& p, const CratePlan& plan, const SourceTree& tree,
                   std::string& out) {
  const std::string readme_dir = p.readme.substr(0, p.readme.rfind('/'));
  std::map<std::string, std::string> page_of_source;  // source name in the package -> href from the crate index
  for (const std::size_t page : plan.page_of_file) {
    const SourceFile& f = tree.files[page];
    page_of_source[f.source_name] = url_path(f.page.substr(plan.folder.size() + 1));
  }
  const LinkResolver resolve = [&](std::string_view dest, const DocsPlace&) -> LinkAnswer {
    if (dest.empty() || dest.front() == '#' || dest.find('`') != std::string_view::npos ||
        dest.find("::") != std::string_view::npos) {
      return {};
    }
    const std::size_t colon = dest.find(':'), slash = dest.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return {};  // a URL
    const std::size_t cut = dest.find_first_of("#?");
    const std::string_view file = dest.substr(0, cut);
    const std::string_view fragment = cut == std::string_view::npos ? std::string_view() : dest.substr(cut);
    // The path from the package's top, "." and ".." taken away.
    std::vector<std::string> parts;
    const std::string below_top = below(readme_dir, p.manifest_dir);
    std::string joined = (below_top.empty() ? std::string() : below_top + "/") + std::string(file);
    for (std::size_t at = 0; at <= joined.size();) {
      std::size_t next = joined.find('/', at);
      if (next == std::string::npos) next = joined.size();
      const std::string part = joined.substr(at, next - at);
      if (part == "..") {
        if (parts.empty()) return {LinkOutcome::Unresolved, {}, {}};
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      at = next + 1;
    }
    std::string source;
    for (const std::string& part : parts) source += (source.empty() ? "" : "/") + part;
    const auto page = page_of_source.find(source);
    if (page == page_of_source.end()) return {LinkOutcome::Unresolved, {}, {}};
    return {LinkOutcome::Resolved, page->second + std::string(fragment), {}};
  };
  PageIds ids = page_ids_with_fixed();
  for (const std::string_view id : {"modules", "dependencies", "readme"}) ids.taken.emplace(id);
  DocsOutput result;
  append_docs_html(text, DocsPlace{}, resolve, ids, out, result);
}

// What a crate's pages come to, for the site's top page and search index.
struct CrateFinish {
  bool ok = true;
  CrateListEntry entry;
  SiteCrateFacts facts;
  std::vector<SearchFile> files;  // its index, then its pages
  SearchItems search;             // its items, for the search index
};

// Writes a crate's index and item table; what the site's top needs of it.
CrateFinish finish_crate(const std::vector<CratePlan>& crates, std::size_t c, const SourceTree& tree,
                         std::vector<SitePageFacts>& pages, CrateIndex& table, int top, unsigned worker) {
  CrateFinish out;
  const CratePlan& plan = crates[c];
  const CargoPackage& p = *plan.package;
  SiteCrateFacts& fact = out.facts;
  fact = {plan.code_name, p.name, p.version, plan.folder, p.description, p.license, {}};
  CrateIndexInfo index;
  index.name = p.name;
  index.version = p.version;
  index.license = p.license;
  index.description = p.description;
  index.prefix = "../";
  index.top_href = "../index.html";
  for (const CrateDependency& d : p.dependencies) {
    const CratePlan& to = crates[d.package];
    fact.dependencies.emplace_back(d.name, to.folder);
    index.dependencies.push_back({d.name, to.package->name + " " + to.package->version,
                                  "../" + url_path(to.folder) + "/index.html", kind_label(d.kind),
                                  d.name != to.code_name});
  }

  // Each file's items, read from their packed form once.
  std::vector<std::vector<PageItemFact>> unpacked(plan.modules.files.size());
  std::vector<bool> is_unpacked(plan.modules.files.size(), false);
  auto facts_of = [&](std::size_t f) -> const std::vector<PageItemFact>& {
    if (!is_unpacked[f]) {
      unpacked[f] = unpack_item_facts(page_items(pages[plan.page_of_file[f]]));
      is_unpacked[f] = true;
    }
    return unpacked[f];
  };

  // The crate's index is its first file; then its pages in module order.
  out.files.push_back({url_path(plan.folder) + "/index.html", "", c});
  SearchItems& items = out.search;  // file: index in out.files
  items.crate = plan.code_name;
  items.label = p.name + " " + p.version;
  add_search_item({plan.code_name, "crate", "", "", plain_text(p.description), 0}, items);
  std::vector<std::size_t> file_of_module_file(plan.modules.files.size(), no_file);  // index in out.files
  std::vector<std::string> module_of_file(plan.modules.files.size());
  std::set<std::pair<std::size_t, std::string>> declared;  // (declaring file, name) of file modules
  std::vector<std::size_t> file_at_depth;  // the file of the last module seen at each depth
  for (const ModuleEntry& m : plan.modules.modules) {
    file_at_depth.resize(m.depth, no_file);
    const std::size_t parent_file = file_at_depth.empty() ? no_file : file_at_depth.back();
    ModuleLine line{m.name, m.path, "", "", "", m.depth, m.depth == 0, false};
    if (m.depth == 0) {
      for (const CrateTarget& t : p.targets)
        if (t.name == m.name) line.is_lib = t.is_lib;
    }
    if (m.file != no_file) {
      const std::size_t page = plan.page_of_file[m.file];
      const SourceFile& sf = tree.files[page];
      line.href = url_path(sf.page.substr(plan.folder.size() + 1));
      if (m.inline_body && pages[page].written) {
        // The inline module's own anchor on its file's page, when the page has it.
        for (const PageItemFact& it : facts_of(m.file)) {
          if (it.kind == "mod" && it.name == m.name) {
            line.href += "#" + it.anchor;
            break;
          }
        }
      }
      if (!m.inline_body) {
        line.source_name = sf.source_name;
        if (file_of_module_file[m.file] == no_file) {
          file_of_module_file[m.file] = out.files.size();
          module_of_file[m.file] = m.path;
          out.files.push_back({url_path(sf.page), m.path, c});
        }
        if (pages[page].written) line.summary = pages[page].summary;
        if (m.depth > 0 && parent_file != no_file) declared.insert({parent_file, m.name});
        if (m.depth > 0 && pages[page].written) {
          const std::size_t colons = m.path.rfind("::");
          add_search_item({m.name, "mod", colons == std::string::npos ? "" : m.path.substr(0, colons), "",
                           plain_text(line.summary), file_of_module_file[m.file]}, items);
        }
      }
      if (!pages[page].written) line.href.clear();
    }
    file_at_depth.push_back(m.file);
    index.modules.push_back(std::move(line));
  }
  out.entry = {url_path(plan.folder) + "/index.html", p.name, p.version, escaped(p.description), p.license, p.member};
  for (std::size_t f = 0; f < plan.modules.files.size(); ++f) {
    const std::size_t page = plan.page_of_file[f];
    if (!pages[page].written || file_of_module_file[f] == no_file) continue;
    if (f == 0 && out.entry.summary.empty()) out.entry.summary = pages[page].summary;
    for (const PageItemFact& it : facts_of(f)) {
      if (it.kind == "mod" && declared.count({f, it.name}) != 0) continue;  // listed as its own file
      const std::string& module = module_of_file[f];
      add_search_item({it.name, it.kind,
                       it.scope.empty() ? module : module.empty() ? it.scope : module + "::" + it.scope, it.anchor,
                       plain_text(it.summary), file_of_module_file[f]}, items);
    }
    release(unpacked[f]);
  }
  // A file's items together, as the search index wants them.
  std::stable_sort(items.records.begin(), items.records.end(),
                   [](const SearchRecord& a, const SearchRecord& b) { return a.file < b.file; });
  if (!p.readme.empty()) {
    std::string readme;
    std::string error;
    if (read_whole_file(p.readme, readme, error)) {
      render_readme(readme, p, plan, tree, index.readme_html);
    } else {
      // A README named from outside the package (a workspace's) is often not shipped.
      report("warning: " + p.name + " " + p.version + ": " + p.readme + ": " + std::strerror(errno));
    }
  }
  auto write_file = [&](const std::string& path, const std::string& text) {
    if (const std::string error = write_site_file(top, path, text, worker); !error.empty()) {
      report(path + ": cannot write: " + error);
      out.ok = false;
    }
  };
  std::string html;
  render_crate_index(index, html);
  write_file(plan.folder + "/index.html", html);
  // The tables go out as they are made: a large crate's would be large.
  auto write_streamed = [&](const std::string& path, const std::function<void(TextSink&)>& write_text) {
    const std::string error = write_site_file_by(top, path, worker, [&](int fd) {
      TextSink sink{fd, {}, 0};
      write_text(sink);
      return finish(sink);
    });
    if (!error.empty()) {
      report(path + ": cannot write: " + error);
      out.ok = false;
    }
  };
  write_streamed(plan.folder + "/" + std::string(crate_items_name),
                 [&](TextSink& sink) { write_crate_items(fact, out.entry.summary, out.files, items, sink); });
  write_streamed(plan.folder + "/" + std::string(crate_table_name),
                 [&](TextSink& sink) { write_crate_table({p.name, p.version}, table, sink); });
  // Its pages' facts and its table are in its files now; the crates still
  // being finished have the memory.
  release(table.name);
  release(table.files);
  for (const std::size_t page : plan.page_of_file) {
    release(pages[page].summary);
    release(pages[page].items);
  }
  return out;
}

// A crate kept from an earlier run: its tables as read from its folder.
struct KeptCrate {
  bool kept = false;
  CrateTable table;
  CrateFinish finish;
  std::vector<std::string> files;  // its files in the site, as the folder's marker lists them
  std::size_t pages = 0;           // of them, its source pages
};

// Reads a crate's tables from the site at `output_dir`, whose marker lists
// `marked`; the reason when they cannot stand in for the crate's own.
std::string read_kept(const std::vector<CratePlan>& crates, std::size_t c, const std::string& output_dir,
                      const std::set<std::string>& marked, KeptCrate& kept) {
  const CratePlan& plan = crates[c];
  const CargoPackage& p = *plan.package;
  const std::string links = plan.folder + "/" + std::string(crate_table_name);
  const std::string items = plan.folder + "/" + std::string(crate_items_name);
  for (const std::string& name : {links, items}) {
    if (!marked.contains(name)) return output_dir + "/" + name + ": missing, or not written by cargo-leafpress";
  }
  std::string text;
  std::string error;
  if (!read_whole_file(output_dir + "/" + links, text, error)) return output_dir + "/" + links + ": " + error;
  kept.table = read_crate_table(text);
  if (!kept.table.error.empty()) return output_dir + "/" + links + ": " + kept.table.error;
  if (kept.table.header.package != p.name || kept.table.header.version != p.version) {
    return output_dir + "/" + links + ": the table of " + kept.table.header.package + " " +
           kept.table.header.version;
  }
  if (!read_whole_file(output_dir + "/" + items, text, error)) return output_dir + "/" + items + ": " + error;
  CrateItems read = read_crate_items(text);
  if (!read.error.empty()) return output_dir + "/" + items + ": " + read.error;
  if (read.package != p.name || read.version != p.version) {
    return output_dir + "/" + items + ": the table of " + read.package + " " + read.version;
  }
  CrateFinish& out = kept.finish;
  out.facts = {plan.code_name, p.name, p.version, plan.folder, p.description, p.license, {}};
  for (const CrateDependency& d : p.dependencies) out.facts.dependencies.emplace_back(d.name, crates[d.package].folder);
  out.entry = {url_path(plan.folder) + "/index.html", p.name, p.version, std::move(read.summary), p.license, p.member};
  out.files = std::move(read.files);
  for (SearchFile& f : out.files) f.crate = c;
  out.search.crate = plan.code_name;
  out.search.label = p.name + " " + p.version;
  for (const SiteItem& it : read.items) {
    if (it.file >= out.files.size()) return output_dir + "/" + items + ": an item on no file";
    add_search_item(it, out.search);
  }
  for (const std::string& f : marked) {
    if (!f.starts_with(plan.folder + "/")) continue;
    kept.files.push_back(f);
    if (f.ends_with(".html") && f != plan.folder + "/index.html") ++kept.pages;
  }
  kept.kept = true;
  return {};
}

}  // namespace

int build_crate_site(const CargoGraph& graph, const CrateSiteOptions& options, CrateSiteFigures& figures) {
  using clock = std::chrono::steady_clock;
  const auto started = clock::now();
  int status = 0;
  std::vector<CratePlan> crates(graph.packages.size());
  std::set<std::string> folders;
  for (std::size_t i = 0; i < crates.size(); ++i) {
    const CargoPackage& p = graph.packages[i];
    crates[i].package = &p;
    crates[i].code_name = lib_name(p);
    std::string folder = p.name + "-" + p.version;
    if (!inside_site(folder) || folder.find('/') != std::string::npos) folder = "crate-" + std::to_string(i);
    for (int n = 2; !folders.insert(folder).second; ++n) folder = p.name + "-" + p.version + "-" + std::to_string(n);
    crates[i].folder = folder;
  }

  // With --only, the crates not named are kept from the folder's earlier
  // run; one that a named crate links into must be, so that no link is lost.
  std::vector<KeptCrate> kept(crates.size());
  std::vector<bool> built(crates.size(), true);
  if (!options.only.empty()) {
    for (const std::string& name : options.only) {
      bool found = false;
      for (const CargoPackage& p : graph.packages) found = found || p.name == name;
      if (!found) {
        report("--only " + name + ": no such package in the site; nothing written");
        return status_usage;
      }
    }
    std::set<std::string> marked;
    if (const int top = open(options.output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); top >= 0) {
      for (std::string& f : files_of_site(top)) marked.insert(std::move(f));
      close(top);
    }
    std::vector<bool> needed(crates.size(), false);
    for (std::size_t i = 0; i < crates.size(); ++i) {
      const CargoPackage& p = graph.packages[i];
      built[i] = std::find(options.only.begin(), options.only.end(), p.name) != options.only.end();
      if (built[i]) {
        for (const CrateDependency& d : p.dependencies) needed[d.package] = true;
      }
    }
    bool refused = false;
    for (std::size_t i = 0; i < crates.size(); ++i) {
      if (built[i]) continue;
      const std::string label = graph.packages[i].name + " " + graph.packages[i].version;
      const std::string error = read_kept(crates, i, options.output_dir, marked, kept[i]);
      if (error.empty()) continue;
      kept[i] = {};
      if (needed[i]) {
        report(label + ": " + error + "; build it first, or name it in --only");
        refused = true;
      } else {
        report("note: " + label + " is left out: " + error);
      }
    }
    if (refused) {
      report("nothing written");
      return status_failed;
    }
  }

  // The module trees, a crate per task.
  in_parallel(crates.size(), jobs_or_cores(options.jobs), [&](unsigned, std::size_t n) {
    if (!built[n]) return;
    std::vector<ModuleRoot> roots;
    for (const CrateTarget& t : crates[n].package->targets) roots.push_back({t.name, t.src_path});
    crates[n].modules = find_module_tree(roots);
  });

  const auto modules_done = clock::now();
  figures.modules = std::chrono::duration<double>(modules_done - started).count();
  SourceTree tree;
  CrateSiteHooks hooks;
  for (std::size_t c = 0; c < crates.size(); ++c) {
    CratePlan& plan = crates[c];
    const CargoPackage& p = *plan.package;
    tree.crates.push_back({p.name});
    hooks.labels.push_back(p.name + " " + p.version);
    hooks.index_pages.push_back(plan.folder + "/index.html");
    hooks.extern_crates.emplace_back();
    for (const CrateDependency& d : p.dependencies) hooks.extern_crates.back().emplace_back(d.name, d.package);
    hooks.kept.push_back(kept[c].kept ? &kept[c].table.index : nullptr);
    if (!built[c]) {
      hooks.kept_files.insert(hooks.kept_files.end(), kept[c].files.begin(), kept[c].files.end());
      hooks.kept_pages += kept[c].pages;
      continue;
    }
    // A crate root that cannot be read fails the run; a module file the
    // package does not ship (a test module left out of the published crate,
    // say) is only reported.
    const std::string warning = plan.modules.roots_missing == 0 ? "warning: " : "";
    for (const std::string& problem : plan.modules.problems) report(warning + hooks.labels.back() + ": " + problem);
    if (plan.modules.roots_missing != 0) status = status_failed;
    if (p.targets.empty()) report("warning: " + hooks.labels.back() + ": no library or binary target");
    std::set<std::string> names;
    for (const ModuleFile& f : plan.modules.files) {
      std::string name = below(f.path, p.manifest_dir);
      // A #[path] out of the package: kept in a folder of its own.
      if (name.empty() || !inside_site(name)) name = "outside/" + base_name(f.path);
      for (int n = 2; !names.insert(name).second; ++n) name = "outside/" + std::to_string(n) + "/" + base_name(f.path);
      struct stat st;
      const std::uint64_t size = stat(f.path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
      tree.files.push_back({f.path, f.path, plan.folder + "/" + name + ".html", name, c, size});
    }
  }
  // In page order, as the site expects; each module file's page found again.
  std::vector<std::size_t> order(tree.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return tree.files[a].page < tree.files[b].page; });
  {
    std::vector<SourceFile> sorted;
    sorted.reserve(tree.files.size());
    std::vector<std::size_t> new_index(tree.files.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      new_index[order[k]] = k;
      sorted.push_back(std::move(tree.files[order[k]]));
    }
    tree.files = std::move(sorted);
    std::size_t at = 0;
    for (CratePlan& plan : crates) {
      for (std::size_t f = 0; f < plan.modules.files.size(); ++f) plan.page_of_file.push_back(new_index[at++]);
    }
  }

  // After the pages: each crate's index and item table, a crate per task,
  // then the search index and the top page.
  auto pages_done = clock::now();
  hooks.finish = [&](int top, std::vector<SitePageFacts>& pages, std::vector<CrateIndex>& tables) {
    pages_done = clock::now();
    std::vector<CrateFinish> finished(crates.size());
    // What the finished crates release comes back in small pieces all over
    // the heap, which the allocator would keep while the search records
    // grow; handed back to the system every so many items, the finishing
    // stays within the memory the pages took.
    constexpr std::size_t trim_items = 50'000;
    std::atomic<std::size_t> released{0};
    // Each crate's part of the index and of the parts of the first answers
    // wait in a file without a name in the output folder until the index is
    // written (held in memory where there is none).
    const int pieces_fd = openat(top, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::atomic<std::uint64_t> pieces_end{0};
    std::vector<CrateSearch> pieces(crates.size());
    in_parallel(crates.size(), jobs_or_cores(options.jobs), [&](unsigned w, std::size_t c) {
      if (!built[c]) {
        if (kept[c].kept) {
          pieces[c] = piece_crate_search(kept[c].finish.search, kept[c].finish.files, pieces_fd, pieces_end);
          release(kept[c].finish.search.text);
          release(kept[c].finish.search.records);
        }
        return;
      }
      CrateIndex no_table;
      finished[c] = finish_crate(crates, c, tree, pages, c < tables.size() ? tables[c] : no_table, top, w);
      const std::size_t items = finished[c].search.records.size();
      pieces[c] = piece_crate_search(finished[c].search, finished[c].files, pieces_fd, pieces_end);
      release(finished[c].search.text);
      release(finished[c].search.records);
      if (released.fetch_add(items) + items >= trim_items) {
        released = 0;
        malloc_trim(0);
      }
    });

    bool ok = true;
    std::vector<SiteCrateFacts> facts;
    std::vector<std::vector<SearchFile>> files;
    std::vector<CrateSearch> search;
    std::vector<CrateListEntry> list;
    for (std::size_t c = 0; c < finished.size(); ++c) {
      if (!built[c] && !kept[c].kept) continue;  // left out
      CrateFinish& f = built[c] ? finished[c] : kept[c].finish;
      ok = ok && f.ok;
      files.push_back(std::move(f.files));
      search.push_back(std::move(pieces[c]));
      facts.push_back(std::move(f.facts));
      list.push_back(std::move(f.entry));
    }
    auto write_file = [&](const std::string& path, const std::string& text) {
      if (const std::string error = write_site_file(top, path, text, 0); !error.empty()) {
        report(path + ": cannot write: " + error);
        ok = false;
      }
    };
    // The index and its parts go out a piece at a time, the parts a worker each.
    std::atomic<bool> written{true};
    auto write_streamed = [&](const std::string& path, unsigned worker, const std::function<bool(TextSink&)>& write_text) {
      bool read = true;
      const std::string error = write_site_file_by(top, path, worker, [&](int fd) {
        TextSink sink{fd, {}, 0};
        read = write_text(sink);
        const int failed = finish(sink);
        return failed != 0 ? failed : read ? 0 : EIO;
      });
      if (!error.empty()) {
        report(path + ": cannot write: " + (read ? error : "the search items kept for it could not be read back"));
        written = false;
      }
    };
    write_streamed(std::string(search_index_name), 0,
                   [&](TextSink& sink) { return write_search_index(facts, files, search, pieces_fd, sink); });
    in_parallel(first_parts, jobs_or_cores(options.jobs), [&](unsigned w, std::size_t part) {
      // Parts that no name starts with are left out; the page does without them.
      if (!has_first_answers(part, search)) return;
      write_streamed(first_answers_name(part), w,
                     [&](TextSink& sink) { return write_first_answers(part, search, pieces_fd, sink); });
    });
    if (pieces_fd >= 0) close(pieces_fd);
    ok = ok && written;
    release(search);
    std::string title = options.title.empty() ? base_name(graph.workspace_root) : options.title;
    if (options.title.empty() && crates.size() == 1) title = crates[0].package->name;
    std::string top_page;
    render_crate_list(list, title, top_page);
    write_file("index.html", top_page);
    return ok;
  };

  // A title names the top page; the other pages show their crate.
  Options site;
  site.output_dir = options.output_dir;
  site.jobs = options.jobs;
  site.force = options.force;
  for (const SourceFile& f : tree.files) figures.bytes += f.size;
  figures.files = tree.files.size();
  const int pages_status = run_crate_site(tree, site, hooks);
  figures.pages = std::chrono::duration<double>(pages_done - modules_done).count();
  figures.rest = std::chrono::duration<double>(clock::now() - pages_done).count();
  return std::max(status, pages_status);
}

}  // namespace page
