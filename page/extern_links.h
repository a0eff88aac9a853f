// Intra-doc links into the other crates of a site of crates: a path whose
// first segment is a crate the page's crate depends on, as its code names it
// (`beta::shared`, a renamed `conditional::cfg_if`), resolved in that crate
// from its root (so its own `pub use` re-exports are followed), the link
// then made from the page at hand.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/definitions.h"
#include "page/docs_html.h"
#include "page/link_resolver.h"

namespace page {

struct ExternCrate {
  std::string name;           // as the depending crate's code names it
  const CrateLinks* links = nullptr;
  std::size_t root = 0;       // its library root in its index; links == nullptr when it has none
  std::string index_page;     // its index in the site, "beta-0.1.0/index.html"
  const CrateNames* names = nullptr;  // what it defines, for names in code
};

// Nothing when `dest` names none of `crates`; else the answer, with an href
// from the page at `from_page` (its path in the site). A name that a `use`
// of the file brings in from one of them (`use serde::Serialize;` then
// [`Serialize`]) is followed there; `uses`, the file's table, may be null.
std::optional<LinkAnswer> resolve_extern_link(std::string_view dest, const DocsPlace& place,
                                              std::string_view from_page, const std::vector<ExternCrate>& crates,
                                              const FileItems* uses = nullptr);

// The code's names: the page's crate's own first (`own`), then a path that
// starts with another crate's name (`beta::shared`), or a name that a `use`
// of the file brings in from one (`use beta::shared as twice;`, then
// `twice`). `page_href` gives the link to a file of the site by its number.
NameLinker extern_name_linker(NameLinker own, const std::vector<ExternCrate>& crates,
                              const FileItems& uses, std::function<std::string(std::size_t)> page_href);

}  // namespace page
