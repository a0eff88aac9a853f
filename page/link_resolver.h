// Intra-doc links resolved as rustdoc resolves them, over a crate's index:
// `Foo`, `crate::a::Foo`, `self::`, `super::`, `Self::x`, `Type::member`,
// names a `use` brings in (renamed or by a glob), disambiguators
// (`struct@Foo`, `fn@foo`, `foo()`, `foo!`, `macro@foo`), rustdoc's file
// layout (`struct.Foo.html#method.bar`, `../x/enum.Y.html`, `#method.x`), and
// paths into std, core and alloc. A link to the crate's own item leads to
// the section that defines it, on its file's page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "page/crate_index.h"
#include "page/docs_html.h"

namespace page {

// An item of the index: file and item in it.
struct ItemRef {
  std::size_t file = 0;
  std::size_t item = 0;
};

// What the resolver reads besides the index, made once per crate.
struct CrateLinks {
  const CrateIndex* index = nullptr;
  // Per module ("target\nmodule"): the items directly in it, and the `use`s
  // standing in it as (file, index in uses) apart from its globs; each
  // sorted by name, source order kept among equal names, so that a name is
  // found without reading them all.
  struct Module {
    std::vector<ItemRef> items;
    std::vector<ItemRef> uses;
    std::vector<ItemRef> globs;
    std::size_t file = static_cast<std::size_t>(-1);  // the file that is the module, if any
    bool has_decl = false;
    ItemRef decl;  // its `mod` item, if any
  };
  std::unordered_map<std::string, Module> modules;
  // Impl blocks per type name within a target ("target\nName").
  std::unordered_map<std::string, std::vector<ItemRef>> impls;
  // Macros per name within a target: macro_rules! are seen far from where
  // they are written.
  std::unordered_map<std::string, std::vector<ItemRef>> macros;
  // Per file, the children of each item as a range of `children`:
  // children[child_start[f][i] .. child_start[f][i + 1]), in source order.
  std::vector<std::vector<std::uint32_t>> child_start;
  std::vector<std::vector<std::uint32_t>> children;
};

// What the resolver has already worked out, kept across the links of one
// page: a lookup in a module answered once is not done again, failures
// included. One per thread; it belongs to the crate it was first used on.
struct LinkMemoState;
struct LinkMemo {
  LinkMemo();
  ~LinkMemo();
  LinkMemo(const LinkMemo&) = delete;
  LinkMemo& operator=(const LinkMemo&) = delete;
  std::unique_ptr<LinkMemoState> state;
};

CrateLinks make_crate_links(const CrateIndex& index);

// The answer for one link in the docs of `file` (an index in the crate's
// files), at `place`.
LinkAnswer resolve_doc_link(const CrateLinks& links, std::size_t file, std::string_view dest,
                            const DocsPlace& place);
LinkAnswer resolve_doc_link(const CrateLinks& links, std::size_t file, std::string_view dest,
                            const DocsPlace& place, LinkMemo& memo);

}  // namespace page
