// The `mod` declarations of a file, and cargo's metadata read into crates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "page/cargo_metadata.h"
#include "page/module_tree.h"
#include "tests/page/page_test_support.h"

namespace {

// name, inline path, #[path], body, line; one string per declaration; the
// inline folder and cfg_attr paths after them when there are any.
std::string shown(const std::vector<page::ModDeclaration>& found) {
  // Each declaration becomes one line, so a table row can hold the whole result as text, and a
  // declaration too many, one missing or one out of order all fail the same comparison.
  std::string out;
  for (const auto& d : found) {
    out += d.name + "|" + d.inline_path + "|" + d.path_attribute + "|" + (d.has_body ? "{}" : ";") + "|" +
           std::to_string(d.line);
    // The folder differs from the inline path only when a #[path] on an enclosing inline module
    // has replaced part of it. Printing it just then keeps the ordinary rows short, while a row
    // without "dir" still asserts that the two are equal.
    if (d.inline_dir != d.inline_path) out += "|dir " + d.inline_dir;
    for (const std::string& p : d.cfg_paths) out += "|cfg " + p;
    out += "\n";
  }
  return out;
}

TEST(ModDeclarations, FoundOutsideCommentsStringsAndLiterals) {
  const struct {
    std::string name, source, want;
  } cases[] = {
      {"plain and public", "mod a;\npub mod b;\npub(crate) mod c;\npub(in crate::x) mod d;\n",
       "a|||;|1\nb|||;|2\nc|||;|3\nd|||;|4\n"},
      {"inline bodies nest", "mod a {\n  mod b;\n  pub mod c {\n    mod d;\n  }\n  fn f() {}\n  mod e;\n}\nmod g;\n",
       "a|||{}|1\nb|a||;|2\nc|a||{}|3\nd|a/c||;|4\ne|a||;|7\ng|||;|9\n"},
      {"comments", "// mod a;\n/* mod b; /* mod c; */ mod d; */\n/// mod e;\n//! mod f;\nmod g;\n", "g|||;|5\n"},
      {"strings", "const A: &str = \"mod a; \\\" mod b;\";\nconst B: &str = r#\"mod c; \"quoted\" mod d;\"#;\n"
                  "const C: &[u8] = b\"mod e;\";\nmod f;\n",
       "f|||;|4\n"},
      {"char literals and lifetimes", "fn f<'a>(x: &'a str) -> char { '\"' }\nconst Q: char = '\\'';\nmod a;\n"
                                      "fn g() -> char { '{' }\nmod b;\n",
       "a|||;|3\nb|||;|5\n"},
      {"path attributes", "#[path = \"x/y.rs\"]\nmod a;\n#[cfg(unix)]\n#[path=\"z.rs\"] pub mod b;\nmod c;\n",
       "a||x/y.rs|;|2\nb||z.rs|;|4\nc|||;|5\n"},
      {"attributes and macros do not count", "#[doc = \"mod a;\"]\nmod b;\nmacro_rules! m { ($n:ident) => { mod $n; } }\n"
                                             "fn mod_like() { let r#mod = 1; }\nmod r#c;\n",
       "b|||;|2\nc|||;|5\n"},
      {"cfg_attr paths", "#[cfg_attr(unix, path = \"sys/unix.rs\")]\n#[cfg_attr(windows, path = \"sys/windows.rs\")]\n"
                         "mod sys;\n#[cfg_attr(test, derive(Debug))]\nstruct S;\nmod plain;\n",
       "sys|||;|3|cfg sys/unix.rs|cfg sys/windows.rs\nplain|||;|6\n"},
      {"a path on an inline module is its folder", "#[path = \".\"]\nmod outer {\n  mod a;\n  mod b { mod c; }\n}\n",
       "outer||.|{}|2\na|outer||;|3|dir .\nb|outer||{}|4|dir .\nc|outer/b||;|4|dir ./b\n"},
      {"unterminated text ends quietly", "mod a;\nconst S: &str = \"mod b;\n", "a|||;|1\n"},
  };
  // The row's name is streamed into the message, because the sources alone would be hard to tell
  // apart in a failure.
  for (const auto& c : cases) EXPECT_EQ(shown(page::find_mod_declarations(c.source)), c.want) << c.name;
}

// A crate's files on disk as rustc finds them: a mod-rs file's children
// beside it, a foo.rs's below foo/, #[path] relative to the file, inline
// modules as folders, each cfg_attr path that is there.
TEST(ModuleTree, FollowsDeclarationsToFiles) {
  const std::string dir = page_test::temporary_dir();
  // c_child lies beside c_impl.rs and not in a folder c_impl/, since a file reached through
  // #[path] places its children as a mod.rs does. There is deliberately no file for sys/wasm.rs or
  // for gone, which exercise two different outcomes of a failed lookup.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"src/lib.rs", "mod a;\nmod b;\n#[path = \"elsewhere/c_impl.rs\"]\nmod c;\nmod inline {\n    mod d;\n}\n"
                     "#[path = \".\"]\nmod here {\n    mod e;\n}\n"
                     "#[cfg_attr(unix, path = \"sys/unix.rs\")]\n#[cfg_attr(windows, path = \"sys/windows.rs\")]\n"
                     "#[cfg_attr(wasm, path = \"sys/wasm.rs\")]\nmod sys;\nmod gone;\n"},
      {"src/a.rs", "mod a_child;\n"},
      {"src/a/a_child.rs", "//! A grandchild.\n"},
      {"src/b/mod.rs", "mod b_child;\n"},
      {"src/b/b_child.rs", ""},
      {"src/elsewhere/c_impl.rs", "mod c_child;\n"},
      {"src/elsewhere/c_child.rs", ""},
      {"src/inline/d.rs", ""},
      {"src/e.rs", ""},
      {"src/sys/unix.rs", ""},
      {"src/sys/windows.rs", ""},
      {"src/main.rs", "mod a;\nfn main() {}\n"},
  };
  for (const auto& [name, text] : files) {
    // The parent folders have to come first, as opening a file for writing does not create them.
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    page_test::write(dir + "/" + name, text);
  }
  // Both roots declare `mod a;` and reach the same src/a.rs. The expected listing has a row for a
  // under each root, but a::a_child only under the first, so the children of a file already
  // followed are not listed again.
  const page::ModuleTree tree = page::find_module_tree({{"demo", dir + "/src/lib.rs"}, {"demo_cli", dir + "/src/main.rs"}});
  std::string got;
  for (const page::ModuleEntry& m : tree.modules) {
    // Two spaces per level make the nesting visible. A crate root has an empty path, so its name
    // is printed instead.
    got += std::string(2 * m.depth, ' ') + (m.path.empty() ? m.name : m.path);
    // The one extra character removed is the slash after the temporary folder, whose name changes
    // from run to run and must not reach the expected text.
    got += m.file == page::no_file ? std::string(" -") : " " + tree.files[m.file].path.substr(dir.size() + 1);
    got += m.inline_body ? " {}\n" : "\n";
  }
  EXPECT_EQ(got,
            "demo src/lib.rs\n"
            "  a src/a.rs\n"
            "    a::a_child src/a/a_child.rs\n"
            "  b src/b/mod.rs\n"
            "    b::b_child src/b/b_child.rs\n"
            "  c src/elsewhere/c_impl.rs\n"
            "    c::c_child src/elsewhere/c_child.rs\n"
            "  inline src/lib.rs {}\n"
            "    inline::d src/inline/d.rs\n"
            "  here src/lib.rs {}\n"
            "    here::e src/e.rs\n"
            "  sys src/sys/unix.rs\n"
            "  sys src/sys/windows.rs\n"
            "demo_cli src/main.rs\n"
            "  a src/a.rs\n");
  // The 15 rows name 12 different files: src/lib.rs stands in three of them, for the root and its
  // two inline modules, and src/a.rs in two.
  EXPECT_EQ(tree.files.size(), 12u);  // src/a.rs once
  // Only gone is reported. The missing sys/wasm.rs is no problem, because other cfg_attr paths of
  // the same module were found. The assertion stops the test before problems[0] is read from an
  // empty list.
  ASSERT_EQ(tree.problems.size(), 1u);
  EXPECT_EQ(tree.problems[0], dir + "/src/lib.rs:16: no file for module gone (gone.rs or gone/mod.rs)");
  EXPECT_EQ(tree.roots_missing, 0u);
  // A root that cannot be found is counted in roots_missing and still gets its module entry, with
  // no_file in place of an index. Code that looks up tree.files must therefore check for no_file
  // first, as the listing loop above does.
  const page::ModuleTree missing = page::find_module_tree({{"x", dir + "/src/nothing.rs"}});
  EXPECT_EQ(missing.roots_missing, 1u);
  ASSERT_EQ(missing.modules.size(), 1u);
  EXPECT_EQ(missing.modules[0].file, page::no_file);
  page_test::remove_tree(dir);
}

// A trimmed answer of `cargo metadata --format-version 1`.
const std::string metadata = R"json({
  "packages": [
    {"name": "app", "version": "0.1.0", "id": "app-id", "license": null, "license_file": "LICENCE.txt",
     "description": null, "source": null, "readme": "README.md", "manifest_path": "/w/app/Cargo.toml",
     "dependencies": [],
     "targets": [{"kind": ["bin"], "name": "app-cli", "src_path": "/w/app/src/main.rs"},
                 {"kind": ["lib"], "name": "app", "src_path": "/w/app/src/lib.rs"},
                 {"kind": ["custom-build"], "name": "build-script-build", "src_path": "/w/app/build.rs"},
                 {"kind": ["test"], "name": "it", "src_path": "/w/app/tests/it.rs"}]},
    {"name": "serde-json", "version": "1.0.10", "id": "sj-10", "license": "MIT", "description": "JSON.",
     "source": "registry+x", "readme": null, "manifest_path": "/r/serde-json-1.0.10/Cargo.toml",
     "dependencies": [], "targets": [{"kind": ["lib"], "name": "serde_json", "src_path": "/r/sj/src/lib.rs"}]},
    {"name": "serde-json", "version": "1.0.9", "id": "sj-9", "license": "MIT", "description": "Old JSON.",
     "source": "registry+x", "readme": null, "manifest_path": "/r/serde-json-1.0.9/Cargo.toml",
     "dependencies": [], "targets": [{"kind": ["lib"], "name": "serde_json", "src_path": "/r/sj9/src/lib.rs"}]},
    {"name": "cc", "version": "1.0.0", "id": "cc-id", "license": "MIT", "description": "C.",
     "source": "registry+x", "readme": null, "manifest_path": "/r/cc/Cargo.toml",
     "dependencies": [], "targets": [{"kind": ["lib"], "name": "cc", "src_path": "/r/cc/src/lib.rs"}]},
    {"name": "proptest", "version": "1.0.0", "id": "pt-id", "license": "MIT", "description": "Tests.",
     "source": "registry+x", "readme": null, "manifest_path": "/r/pt/Cargo.toml",
     "dependencies": [], "targets": [{"kind": ["lib"], "name": "proptest", "src_path": "/r/pt/src/lib.rs"}]},
    {"name": "unused", "version": "1.0.0", "id": "unused-id", "license": "MIT", "description": "",
     "source": "registry+x", "readme": null, "manifest_path": "/r/unused/Cargo.toml",
     "dependencies": [], "targets": [{"kind": ["lib"], "name": "unused", "src_path": "/r/u/src/lib.rs"}]}
  ],
  "workspace_members": ["app-id"],
  "resolve": {"nodes": [
    {"id": "app-id", "deps": [
      {"name": "json", "pkg": "sj-10", "dep_kinds": [{"kind": null, "target": null}]},
      {"name": "cc", "pkg": "cc-id", "dep_kinds": [{"kind": "build", "target": null}]},
      {"name": "proptest", "pkg": "pt-id", "dep_kinds": [{"kind": "dev", "target": null}]}]},
    {"id": "sj-10", "deps": [{"name": "serde_json", "pkg": "sj-9", "dep_kinds": [{"kind": null, "target": "cfg(unix)"}]}]},
    {"id": "sj-9", "deps": []}, {"id": "cc-id", "deps": []}, {"id": "pt-id", "deps": []}, {"id": "unused-id", "deps": []}
  ]},
  "workspace_root": "/w", "target_directory": "/w/target"
})json";

// Writes one line per package with its edges in order. An edge shows the name the dependent uses
// and the version of the package it leads to, which is what tells the two serde-json packages
// apart.
std::string crates_of(const page::CargoGraph& graph) {
  std::string out;
  for (const auto& p : graph.packages) {
    out += p.name + " " + p.version + (p.member ? " member" : "") + ":";
    for (const auto& d : p.dependencies) {
      // The dependency's package is an index into graph.packages, so it is valid only for the
      // graph it came from. Normal dependencies get no suffix.
      out += " " + d.name + "->" + graph.packages[d.package].version +
             (d.kind == page::DependencyKind::Build ? "(build)" : d.kind == page::DependencyKind::Dev ? "(dev)" : "");
    }
    out += "\n";
  }
  return out;
}

// From app, Normal follows json to serde-json 1.0.10 and from there to 1.0.9, so edges are
// followed beyond the first step. All adds the build and dev dependencies cc and proptest. The
// package called unused is in the metadata but reached by no member, so no scope has it.
TEST(CargoMetadata, ScopesPickTheCratesTheMembersReach) {
  // Edges to packages outside the scope are dropped with them, which is why app has none under
  // Members. Packages come out by name and then by version as numbers: compared as text, 1.0.10
  // would precede 1.0.9, and the metadata itself lists 1.0.10 first.
  const struct {
    page::DependencyScope scope;
    std::string want;
  } cases[] = {
      {page::DependencyScope::Members, "app 0.1.0 member:\n"},
      {page::DependencyScope::Normal, "app 0.1.0 member: json->1.0.10\nserde-json 1.0.9:\n"
                                      "serde-json 1.0.10: serde_json->1.0.9\n"},
      {page::DependencyScope::All, "app 0.1.0 member: json->1.0.10 cc->1.0.0(build) proptest->1.0.0(dev)\n"
                                   "cc 1.0.0:\nproptest 1.0.0:\nserde-json 1.0.9:\nserde-json 1.0.10: serde_json->1.0.9\n"},
  };
  for (const auto& c : cases) {
    const page::CargoGraph graph = page::read_cargo_metadata(metadata, c.scope);
    EXPECT_EQ(graph.error, "");
    EXPECT_EQ(crates_of(graph), c.want);
  }
}

TEST(CargoMetadata, PackageFacts) {
  const page::CargoGraph graph = page::read_cargo_metadata(metadata, page::DependencyScope::Normal);
  // The checks below index into packages, so a wrong count has to end the test here. The three are
  // app and both versions of serde-json.
  ASSERT_EQ(graph.packages.size(), 3u);
  const page::CargoPackage& app = graph.packages[0];
  // The license is null in the metadata, so the text is made from license_file instead.
  EXPECT_EQ(app.license, "see LICENCE.txt");
  // Cargo gives the readme relative to the manifest, and it is joined to the manifest's folder
  // here.
  EXPECT_EQ(app.readme, "/w/app/README.md");
  EXPECT_EQ(app.manifest_dir, "/w/app");
  EXPECT_FALSE(app.from_registry);
  // The library first, then the bins; build scripts and tests left out.
  ASSERT_EQ(app.targets.size(), 2u);
  EXPECT_EQ(app.targets[0].name, "app");
  EXPECT_TRUE(app.targets[0].is_lib);
  // The metadata says "app-cli" and lists it before the library. The hyphen becomes an underscore,
  // as in the crate name rustc uses.
  EXPECT_EQ(app.targets[1].name, "app_cli");
  EXPECT_EQ(app.targets[1].src_path, "/w/app/src/main.rs");
  // Index 1 is version 1.0.9, because the older version sorts first. The description proves that
  // the facts moved along with the package.
  EXPECT_EQ(graph.packages[1].description, "Old JSON.");
  EXPECT_TRUE(graph.packages[1].from_registry);
  EXPECT_EQ(graph.target_directory, "/w/target");
}

TEST(CargoMetadata, WithoutAResolvedGraphPathDependenciesAreTheEdges) {
  // Here "resolve" is null, so edges can come only from each package's own dependency list. An
  // entry with a path is matched to the package whose manifest lies in that folder, while "far"
  // has no path and gives no edge.
  const std::string no_deps = R"({"packages": [
    {"name": "a", "version": "1.0.0", "id": "a", "manifest_path": "/w/a/Cargo.toml", "targets": [],
     "dependencies": [{"name": "b-core", "rename": null, "kind": null, "path": "/w/b"},
                      {"name": "b-core", "rename": "bee", "kind": "dev", "path": "/w/b"},
                      {"name": "far", "rename": null, "kind": null}]},
    {"name": "b-core", "version": "2.0.0", "id": "b", "manifest_path": "/w/b/Cargo.toml",
     "targets": [{"kind": ["lib"], "name": "b_core", "src_path": "/w/b/src/lib.rs"}], "dependencies": []}],
    "workspace_members": ["a", "b"], "resolve": null, "workspace_root": "/w", "target_directory": "/w/target"})";
  // The same package is reached twice, once as b_core and once under its rename bee, and both
  // edges stay. The Members scope keeps them because b-core is a member too.
  EXPECT_EQ(crates_of(page::read_cargo_metadata(no_deps, page::DependencyScope::Members)),
            "a 1.0.0 member: b_core->2.0.0 bee->2.0.0(dev)\nb-core 2.0.0 member:\n");
}

TEST(CargoMetadata, TextThatIsNotCargosIsAnError) {
  // The rows fail at different depths: no JSON at all, JSON that is not an object, a missing
  // workspace_members, and packages that is not an array.
  for (const std::string text : {"", "not json", "[]", "{\"packages\": []}", "{\"packages\": 3, \"workspace_members\": []}"}) {
    // Only the presence of an error is checked, so its wording can change freely.
    EXPECT_NE(page::read_cargo_metadata(text, page::DependencyScope::All).error, "") << text;
  }
}

}  // namespace
