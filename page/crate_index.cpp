/*
 * Gives each file of a crate its target and module, and makes links between pages. The path alone
 * decides at first; then `#[path]` declarations, matched to files by their normalised paths,
 * overrule it. The files are taken by value and moved into the finished index.
 */
#include "page/crate_index.h"

#include <unordered_map>
#include <utility>

#include "page/escape.h"

namespace page {
namespace {

// "a/b" as "a::b".
std::string module_of_dir(std::string_view dir) {
  std::string module;
  for (const char c : dir) {
    if (c == '/') {
      module += "::";
    } else {
      module += c;
    }
  }
  return module;
}

}  // namespace

// "x/src/bin/tool/a/b.rs" gives target "bin/tool" and module "a::b". A leading "src/" wins over
// any later one; otherwise the last "/src/" counts.
ModulePlace module_place(std::string_view source, bool has_lib) {
  std::size_t src = std::string_view::npos;
  if (source.starts_with("src/")) {
    src = 0;
  } else if (const std::size_t at = source.rfind("/src/"); at != std::string_view::npos) {
    src = at + 1;
  }
  if (src == std::string_view::npos) return {std::string(source), ""};
  std::string_view rest = source.substr(src + 4);
  if (!rest.ends_with(".rs")) return {std::string(source), ""};
  rest.remove_suffix(3);
  if (rest == "lib") return {"lib", ""};
  if (rest == "main") return {"main", ""};
  std::string target = has_lib ? "lib" : "main";
  if (rest.starts_with("bin/")) {
    rest.remove_prefix(4);
    const std::size_t slash = rest.find('/');
    target = "bin/" + std::string(rest.substr(0, slash));
    // No folder under bin/: the file is itself the root of its target.
    if (slash == std::string_view::npos) return {target, ""};
    rest.remove_prefix(slash + 1);
    if (rest == "main") return {target, ""};
  }
  if (rest.ends_with("/mod")) rest.remove_suffix(4);
  if (rest == "mod") return {target, ""};
  return {target, module_of_dir(rest)};
}


// A ".." with nothing left to take away is dropped, so the result never climbs above the top.
// Empty parts go too: "a//b/" is "a/b".
std::string normal_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

CrateIndex make_crate_index(std::string_view crate_name, std::vector<CrateFile> files) {
  CrateIndex index;
  for (const char c : crate_name) index.name += c == '-' ? '_' : c;
  bool has_lib = false;
  // Needs a pass of its own: has_lib must be settled before the first module_place, whatever the
  // order of the files.
  for (const CrateFile& file : files) {
    has_lib = has_lib || file.source == "src/lib.rs" || file.source.ends_with("/src/lib.rs");
  }
  for (CrateFile& file : files) {
    ModulePlace place = module_place(file.source, has_lib);
    file.target = std::move(place.target);
    file.module = std::move(place.module);
  }
  // `#[path = "buffer.rs"] mod buffer_;`: the file is that module, whatever
  // its name says. Relative to the declaring file's folder, as rustc reads
  // it for a `mod` at a file's top.
  std::unordered_map<std::string, std::size_t> by_source;
  for (std::size_t f = 0; f < files.size(); ++f) by_source.emplace(files[f].source, f);
  for (std::size_t f = 0; f < files.size(); ++f) {
    // With `#[path = "x/b.rs"] mod c;` in src/a.rs, the joined path is src/x/b.rs, and that file
    // becomes a::c instead of x::b. It takes the declaring file's target as well.
    for (const auto& [k, path] : files[f].items.module_files) {
      const std::string_view source = files[f].source;
      const std::size_t slash = source.rfind('/');
      std::string joined = slash == std::string_view::npos ? std::string() : std::string(source.substr(0, slash + 1));
      joined += files[f].items.view(path);
      const auto found = by_source.find(normal_path(joined));
      // A path that matches no file here, or the declaring file itself, changes nothing.
      if (found == by_source.end() || found->second == f) continue;
      CrateFile& target = files[found->second];
      target.target = files[f].target;
      target.module = files[f].module.empty() ? std::string(files[f].items.name(files[f].items.items[k]))
                                              : files[f].module + "::" + std::string(files[f].items.name(files[f].items.items[k]));
    }
  }
  index.files = std::move(files);
  return index;
}

// Goes up one folder for each "/" in `from`, then down the whole of `to`; shared folders are not
// shortened. From "src/a.rs.html" to "src/b.rs.html" it is "../src/b.rs.html".
std::string relative_page_href(std::string_view from, std::string_view to) {
  if (from == to) return {};
  std::string href;
  for (const char c : from)
    if (c == '/') href += "../";
  href += url_path(to);
  return href;
}

}  // namespace page
