// A crate's files as its module tree: from each target's root file, the
// `mod` declarations followed to the files they load, as rustc finds them
// (`x.rs` or `x/mod.rs` beside a mod-rs file, below `foo/` for `foo.rs`,
// `#[path = "..."]` taken as written). Inline `mod x { }` blocks are kept
// as modules of the file that holds them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace page {

inline constexpr std::size_t no_file = static_cast<std::size_t>(-1);

// One `mod` declaration, or a `mod x { }` block, found in a Rust file.
struct ModDeclaration {
  std::string name;
  std::string inline_path;  // inline modules around it in the file, "a/b"; "" at the top
  std::string inline_dir;   // their folder below the file's, as inline_path but for a
                            // #[path] on one of them, which stands for its part
  std::string path_attribute;  // the value of #[path = "..."], or ""
  std::vector<std::string> cfg_paths;  // the paths of #[cfg_attr(..., path = "...")], in order
  bool has_body = false;       // `mod x { }`
  std::size_t line = 0;        // 1-based
};

// The declarations of one file, comments, strings and character literals
// skipped.
std::vector<ModDeclaration> find_mod_declarations(std::string_view source);

struct ModuleEntry {
  std::string path;          // "a::b"; "" for a target's root
  std::string name;          // "b"; the target's name for a root
  std::size_t depth = 0;     // 0 for a root
  std::size_t file = no_file;  // index in ModuleTree::files of the file that is the module, or that holds it inline
  bool inline_body = false;
  std::size_t line = 0;      // its declaration's line in its parent's file; 0 for a root
};

struct ModuleFile {
  std::string path;  // absolute, as opened
};

struct ModuleTree {
  std::vector<ModuleFile> files;      // each file once, in the order first reached
  std::vector<ModuleEntry> modules;   // depth first, declarations in source order
  std::vector<std::string> problems;  // declared modules whose file is missing, unreadable files
  std::size_t roots_missing = 0;      // roots that could not be read (their entries have no file)
};

struct ModuleRoot {
  std::string name;      // the target's name
  std::string src_path;  // its root file
};

// The trees of all the roots (a lib and its bins) in one: a file reached
// from two roots is listed once, its modules under the first.
ModuleTree find_module_tree(const std::vector<ModuleRoot>& roots);

}  // namespace page
