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
  std::uint32_t file = 0;
  std::uint32_t item = 0;
};

// What the resolver reads besides the index, made once per crate and kept
// for the whole run: flat arrays of numbers, the keys in one text.
struct CrateLinks {
  static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
  const CrateIndex* index = nullptr;
  // Per module ("target\nmodule"): the items directly in it, and the `use`s
  // standing in it as (file, index in uses) apart from its globs, as ranges
  // of refs; each sorted by name, source order kept among equal names, so
  // that a name is found without reading them all.
  struct Module {
    std::uint32_t key_at = 0, key_size = 0;  // in module_keys
    std::uint32_t items = 0, uses = 0, globs = 0, end = 0;  // refs[items..uses), [uses..globs), [globs..end)
    std::uint32_t file = none;  // the file that is the module, if any
    ItemRef decl{none, none};   // its `mod` item, if any
  };
  std::string module_keys;
  std::vector<Module> modules;  // by key
  std::vector<ItemRef> refs;
  // Impl blocks by the type's name within a target, and macros by name
  // within a target (macro_rules! are seen far from where they are
  // written); source order kept among equal names.
  std::vector<ItemRef> impls;
  std::vector<ItemRef> macros;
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
