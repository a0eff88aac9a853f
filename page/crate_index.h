// The crate-wide table of items: each file's items with the module its place
// in the crate gives it (src/lib.rs is the crate's root; src/a.rs and
// src/a/mod.rs are module `a`; src/a/b.rs is `a::b`), and the page it is
// shown on. A plain record, made once between the passes and only read
// after: the resolver of the docs' links reads it, and it can be written to a
// file for the links of another crate.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "page/rust_items.h"

namespace page {

struct CrateFile {
  std::string page;    // the page's path in the site, "src/a.rs.html"
  std::string source;  // the file's path in the site, "src/a.rs"
  // The compiled target the file belongs to, each with its own root module:
  // "lib" (src/lib.rs and its modules), "main" (src/main.rs), "bin/x"
  // (src/bin/x.rs, src/bin/x/...), or the file's own path for any other
  // (examples, tests, build.rs).
  std::string target;
  std::string module;  // "a::b"; "" for a root
  FileItems items;
};

struct CrateIndex {
  std::string name;  // as paths spell it: "-" as "_"
  std::vector<CrateFile> files;
};

// Where a file stands in its crate, from its path in the site: the part
// from its crate's "src/" on decides. `has_lib`: the crate has src/lib.rs,
// which then owns the module files beside src/main.rs.
struct ModulePlace {
  std::string target;
  std::string module;
};
ModulePlace module_place(std::string_view source, bool has_lib);

// The index of a crate's files; `files` get their target and module here.
CrateIndex make_crate_index(std::string_view crate_name, std::vector<CrateFile> files);

// A site path ("/"-separated, no leading "/") with its "." and ".." parts
// worked out: "src/a/../b.rs" is "src/b.rs".
std::string normal_path(std::string_view path);

// The page path of `to` as a link from the page at `from`, both paths in the
// site: "../b/c.rs.html", or "" for the same page.
std::string relative_page_href(std::string_view from, std::string_view to);

}  // namespace page
