/*
 * Reaches items of other crates from two sides: a doc link's text and a name in the code. Both
 * read the head of a path as a crate name and look up the rest as a path under `crate` in that
 * crate's own tables. Both also consult the file's `use` list, doc links for a first segment that
 * is no crate, code names for a name written without a path. The doc side then rebases the href it
 * gets from the dependency's root page onto the page at hand.
 */
#include "page/extern_links.h"

#include "page/crate_index.h"
#include "page/escape.h"

namespace page {
namespace {

// Bytes from 0x80 up are parts of UTF-8 sequences, so a non-ASCII identifier is not cut in the
// middle.
bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Where the path starts in a link's text: after backticks and a
// disambiguator ("struct@").
std::size_t path_start(std::string_view dest) {
  std::size_t at = 0;
  while (at < dest.size() && dest[at] == '`') ++at;
  // Only a non-empty run of identifier characters before the "@" counts as a disambiguator:
  // "`struct@Foo`" gives 8, the "F", while "@Foo" gives 0.
  const std::size_t sign = dest.find('@', at);
  if (sign != std::string_view::npos) {
    bool word = sign > at;
    for (std::size_t k = at; k < sign; ++k) word = word && ident_char(dest[k]);
    if (word) at = sign + 1;
  }
  return at;
}

// One "../" per slash climbs from the page's directory to the site root: "a/src/lib.html" gives
// "../../".
std::string up_from(std::string_view page) {
  std::string up;
  for (const char c : page)
    if (c == '/') up += "../";
  return up;
}

}  // namespace

std::optional<LinkAnswer> resolve_extern_link(std::string_view dest, const DocsPlace& place,
                                              std::string_view from_page, const std::vector<ExternCrate>& crates,
                                              const FileItems* uses) {
  const std::size_t start = path_start(dest);
  std::size_t end = start;
  while (end < dest.size() && ident_char(dest[end])) ++end;
  if (end == start) return std::nullopt;
  const std::string_view first = dest.substr(start, end - start);
  const ExternCrate* crate = nullptr;
  for (const ExternCrate& c : crates)
    if (c.name == first) crate = &c;
  if (crate == nullptr && uses != nullptr) {
    // A name the file's `use`s bring in from another crate: the link as if
    // written with the use's path. The file's top-level uses first.
    const UseName* found = nullptr;
    // Glob imports are passed over. The first match wins, unless it stands in a nested module and
    // a later one is at module 0.
    for (const UseName& u : uses->uses) {
      if (u.glob || uses->name(u) != first) continue;
      if (found == nullptr || (u.module == 0 && found->module != 0)) found = &u;
    }
    if (found != nullptr) {
      std::string_view path = uses->path(*found);
      if (path.starts_with("::")) path.remove_prefix(2);
      const std::size_t colons = path.find("::");
      const std::string_view head = path.substr(0, colons);
      for (const ExternCrate& c : crates) {
        // A `use` path of a single segment names no item inside a crate, so it is not followed.
        if (c.name != head || colons == std::string_view::npos) continue;
        std::string rewritten(dest.substr(0, start));
        rewritten += path;
        rewritten += dest.substr(end);
        // Only the name is replaced: with `use serde::Serialize;`, "`Serialize`" becomes
        // "`serde::Serialize`", backticks kept. Passing null for the uses stops a second rewrite,
        // so the recursion is one level deep.
        return resolve_extern_link(rewritten, place, from_page, crates, nullptr);
      }
    }
    return std::nullopt;
  }
  if (crate == nullptr) return std::nullopt;
  const std::string_view rest = dest.substr(end);
  // The crate itself: its index.
  if (rest.empty() || rest.front() == '`' || rest.front() == '#') {
    return LinkAnswer{LinkOutcome::Resolved, up_from(from_page) + crate->index_page, {}};
  }
  if (!rest.starts_with("::") || crate->links == nullptr) return std::nullopt;
  // The same path from the dependency's root, where `crate::` is that crate.
  std::string there(dest.substr(0, start));
  there += "crate";
  there += rest;
  // "`beta::shared`" is asked for as "`crate::shared`". The line numbers restart at 1 because the
  // caller's lines belong to another file.
  const LinkAnswer answer = resolve_doc_link(*crate->links, crate->root, there, DocsPlace{1, 1, place.inner});
  // An unresolved answer or an absolute URL does not depend on the page it is shown on, so it goes
  // back untouched.
  if (answer.outcome != LinkOutcome::Resolved || answer.href.find("://") != std::string::npos) return answer;
  // From the root's page to the page at hand.
  const std::string& root_page = crate->links->index->files[crate->root].page;
  const std::size_t hash = answer.href.find('#');
  const std::string_view path = std::string_view(answer.href).substr(0, hash);
  const std::string_view fragment =
      hash == std::string::npos ? std::string_view() : std::string_view(answer.href).substr(hash);
  const std::size_t slash = root_page.rfind('/');
  const std::string root_dir = slash == std::string::npos ? std::string() : url_path(root_page.substr(0, slash));
  // An href that is only a fragment points into the root page itself; any other path is joined to
  // the root page's directory first.
  const std::string target = path.empty() ? url_path(root_page) : normal_path(root_dir + "/" + std::string(path));
  return LinkAnswer{LinkOutcome::Resolved, up_from(from_page) + target + std::string(fragment == "#top" ? "" : fragment), {}};
}

NameLinker extern_name_linker(NameLinker own, const std::vector<ExternCrate>& crates,
                              const FileItems& uses, std::function<std::string(std::size_t)> page_href) {
  // `crates` and `uses` are captured by reference and must outlive the returned linker; `own` and
  // `page_href` are moved into it.
  return [own = std::move(own), &crates, &uses, page_href = std::move(page_href)](
             NameKind kind, std::string_view name, std::string_view path, std::string& href) {
    if (own && own(kind, name, path, href)) return true;
    // Writes `href` only on success. The first crate of that name with a names table decides, even
    // when it lacks the definition.
    auto in_crate = [&](std::string_view crate_name, std::string_view last, std::string_view rest) {
      for (const ExternCrate& c : crates) {
        if (c.name != crate_name || c.names == nullptr) continue;
        const std::string there = rest.empty() ? std::string() : "crate" + std::string(rest);
        const std::optional<DefinedPlace> place = find_definition(*c.names, kind, last, there);
        if (!place) return false;
        href = page_href(place->file) + "#" + place->anchor();
        return true;
      }
      return false;
    };
    // `beta::x::name`: the path's head is the crate, the rest a path in it.
    const std::size_t colons = path.find("::");
    const std::string_view head = path.substr(0, colons);
    // A written path settles the matter either way and never falls through to the `use` list. A
    // path that is the crate alone, "beta", is looked up as "crate::".
    if (!path.empty()) {
      if (in_crate(head, name, colons == std::string_view::npos ? std::string_view("::") : path.substr(colons))) {
        return true;
      }
      // `Shared::new` after `use beta::Shared;`: not followed into the type.
      return false;
    }
    for (const UseName& u : uses.uses) {
      if (u.glob || uses.name(u) != name) continue;
      std::string_view used = uses.path(u);
      if (used.starts_with("::")) used.remove_prefix(2);
      // The definition is sought under its original name, not its alias: "beta::a::shared" splits
      // into crate "beta", name "shared" and middle "::a".
      const std::size_t first = used.find("::"), last = used.rfind("::");
      if (first == std::string_view::npos) continue;
      if (in_crate(used.substr(0, first), used.substr(last + 2), used.substr(first, last - first))) return true;
    }
    return false;
  };
}

}  // namespace page
