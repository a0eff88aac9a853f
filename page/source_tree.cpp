/*
 * Turns the given paths into a list of source files, each with its page path, the name to show and
 * the index of its crate. find_sources points a shared Walk at each path in turn; walk_dir goes
 * down through the folders and hands files to add_file, while crate_index numbers the crates by
 * name. Trouble with one path or entry does not stop the search: it is gathered in the tree's
 * missing, problems and skipped lists.
 */
#include "page/source_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "page/cargo_manifest.h"

namespace page {
namespace {

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

std::string base_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string name_of_manifest_dir(const std::string& dir) {
  if (auto name = package_name(dir + "/Cargo.toml")) return *name;
  return base_name(dir);
}

// The crate of a folder that is not below a Cargo.toml found while walking:
// the nearest one above it, else the folder itself.
std::string crate_name_above(const std::string& real_dir) {
  // real_dir has to be absolute: the climb ends at "/", while a relative path would reach ".",
  // which is its own parent. From "/w/a/src" it tries that folder, "/w/a", "/w" and "/".
  for (std::string dir = real_dir;; dir = parent_of(dir)) {
    if (is_regular_file(dir + "/Cargo.toml")) return name_of_manifest_dir(dir);
    if (dir == "/" || dir.empty()) break;
  }
  return base_name(real_dir);
}

// One Walk serves a whole find_sources call: root_real and root_shown are set anew for each path,
// while crate_of_name stays, so equal crate names share one index across paths.
struct Walk {
  SourceTree& tree;
  std::string root_real;  // symbolic links must lead inside it
  std::string root_shown;
  std::map<std::string, std::size_t> crate_of_name;
};

std::size_t crate_index(Walk& walk, const std::string& name) {
  // emplace leaves an existing entry alone, so the current size becomes the index only for a new
  // name, which the push then places there.
  const auto [it, added] = walk.crate_of_name.emplace(name, walk.tree.crates.size());
  if (added) walk.tree.crates.push_back({name});
  return it->second;
}

// The slash check keeps "/w/src2/a.rs" out of the root "/w/src", which a prefix test alone would
// let in.
bool inside_root(const Walk& walk, const std::string& real) {
  return real.size() > walk.root_real.size() && real.starts_with(walk.root_real) &&
         real[walk.root_real.size()] == '/';
}

void add_file(Walk& walk, const std::string& path, const std::string& shown, const std::string& page_dir,
              const std::string& name, std::size_t crate, const struct stat& st) {
  const std::string source_name = page_dir.empty() ? name : page_dir + "/" + name;
  walk.tree.files.push_back(
      {path, shown, source_name + ".html", source_name, crate, static_cast<std::uint64_t>(st.st_size)});
}

void walk_dir(Walk& walk, const std::string& dir, const std::string& shown, const std::string& page_dir,
              std::size_t crate) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    walk.tree.problems.push_back(shown + ": " + std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // ".", "..", and hidden files and folders
    names.emplace_back(name);
  }
  closedir(d);
  // Needed by the binary_search below, and it keeps the numbering of crates independent of the
  // order the file system lists names in.
  std::sort(names.begin(), names.end());
  if (std::binary_search(names.begin(), names.end(), "Cargo.toml") && is_regular_file(dir + "/Cargo.toml")) {
    // `crate` is a copy, so the change holds for this folder and those below it, not for its
    // siblings.
    crate = crate_index(walk, name_of_manifest_dir(dir));
  }
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    const std::string shown_path = shown + "/" + name;
    const bool rust_name = name.size() > 3 && name.ends_with(".rs");
    struct stat st;
    // lstat sees the link itself; for a link, stat then refills st from the target, so the later
    // type checks and the size are the target's.
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) walk.tree.problems.push_back(shown_path + ": " + std::strerror(errno));
      continue;  // ENOENT: gone while looking
    }
    std::string open_path = path;
    if (S_ISLNK(st.st_mode)) {
      const std::string real = real_path(path);
      if (real.empty() || stat(real.c_str(), &st) != 0) {
        if (rust_name) walk.tree.skipped.push_back(shown_path + ": skipped: a symbolic link that leads nowhere");
        continue;
      }
      // Linked folders are not entered, so a link back to a parent cannot make the walk endless.
      if (S_ISDIR(st.st_mode)) {
        walk.tree.skipped.push_back(shown_path + ": skipped: a symbolic link to a folder");
        continue;
      }
      if (!rust_name) continue;
      if (!inside_root(walk, real)) {
        walk.tree.skipped.push_back(shown_path + ": skipped: a symbolic link to outside " + walk.root_shown);
        continue;
      }
      // The text comes from the target, while the shown name and the page keep the link's own
      // place.
      open_path = real;
    }
    if (S_ISDIR(st.st_mode)) {
      // Cargo's build output goes here by default. The name is passed over at any depth below a
      // given path, but not when it is the given path itself.
      if (name == "target") continue;
      walk_dir(walk, path, shown_path, page_dir.empty() ? name : page_dir + "/" + name, crate);
    } else if (rust_name && S_ISREG(st.st_mode)) {
      add_file(walk, open_path, shown_path, page_dir, name, crate, st);
    } else if (rust_name) {
      walk.tree.skipped.push_back(shown_path + ": skipped: not a regular file");
    }
  }
}

}  // namespace

// A path that cannot be resolved, such as a file not there yet, is placed by its folder; the
// result is empty when that fails too.
std::string crate_name_for_file(const std::string& path) {
  const std::string real = real_path(path);
  if (!real.empty()) return crate_name_above(parent_of(real));
  const std::string dir = real_path(parent_of(path));
  return dir.empty() ? std::string() : crate_name_above(dir);
}

std::string crate_name_for_dir(const std::string& path) {
  const std::string real = real_path(path);
  return real.empty() ? base_name(path) : crate_name_above(real);
}

SourceTree find_sources(const std::vector<std::string>& paths) {
  SourceTree tree;
  std::set<std::string> top_names;  // first-level names in the site, kept apart
  Walk walk{tree, {}, {}, {}};
  for (const std::string& path : paths) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      tree.missing.push_back(path + ": " + std::strerror(errno));
      continue;
    }
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    walk.root_real = real_path(root);
    walk.root_shown = path;
    if (walk.root_real.empty()) {
      tree.problems.push_back(path + ": " + std::strerror(errno));
      continue;
    }
    tree.roots.push_back({walk.root_real, path});
    // One folder alone is the site; several each get a folder of their own,
    // named as they are, made distinct when two have the same name.
    std::string top;
    // A single file needs a name too, as its page is top + ".html". With "a/src" and "b/src" the
    // second insert of "src" fails, and n = 2 gives "src-2".
    if (paths.size() > 1 || !S_ISDIR(st.st_mode)) {
      const std::string name = base_name(walk.root_real);
      top = name;
      for (int n = 2; !top_names.insert(top).second; ++n) top = name + "-" + std::to_string(n);
    }
    if (S_ISDIR(st.st_mode)) {
      const std::size_t crate = crate_index(walk, crate_name_above(walk.root_real));
      walk_dir(walk, root, root, top, crate);
    } else if (S_ISREG(st.st_mode)) {
      const std::size_t crate = crate_index(walk, crate_name_above(parent_of(walk.root_real)));
      // A file given directly is taken whatever its extension, unlike those found by walk_dir.
      tree.files.push_back({root, root, top + ".html", top, crate, static_cast<std::uint64_t>(st.st_size)});
    } else {
      tree.problems.push_back(path + ": not a file or a folder");
    }
  }
  std::sort(tree.files.begin(), tree.files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.page < b.page; });
  return tree;
}

}  // namespace page
