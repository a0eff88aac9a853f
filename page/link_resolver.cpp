#include "page/link_resolver.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <optional>
#include <utility>

#include "page/std_links.h"

namespace page {
namespace {

// Marks a missing file or item, and as the second half of a (line, index) pair sorts after every
// real index.
constexpr std::size_t none = static_cast<std::size_t>(-1);
// Deep enough for any chain of re-exports a crate writes; a cycle of `use`s
// stops here.
constexpr int max_depth = 12;

std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + "::" + std::string(b);
}

// The key of the module, impl and macro maps: the target, a newline, then a path or name. Lookups
// split it again at the first newline, so a target must not contain one.
std::string module_key(std::string_view target, std::string_view module) {
  return std::string(target) + '\n' + std::string(module);
}

// "a::b" gives "a", while "a" and the crate's root both give "", so climbing from the root stays
// there.
std::string parent_module(std::string_view module) {
  const std::size_t at = module.rfind("::");
  return at == std::string_view::npos ? std::string() : std::string(module.substr(0, at));
}

// The result is never empty: "" gives one empty segment and "::a" gives an empty one before "a",
// which callers test for. The segments are views into path.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = path.find("::", from);
    segments.push_back(path.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 2;
  }
  return segments;
}

// Rust keeps types, values and macros apart, so one name in a module can stand for several items;
// this says which of them is meant.
enum class Ns { Any, Type, Value, Macro };

// What a link asks for: a namespace, or (from a disambiguator) some kinds.
struct Want {
  Ns ns = Ns::Any;
  // When not empty, these decide alone and ns is ignored (see accepts).
  std::vector<ItemKind> kinds;
};

// A Variant and a Struct count as both type and value, since their tuple and unit forms also name
// a constructor. An Impl fits no namespace, not even Any.
bool in_ns(ItemKind kind, Ns ns) {
  switch (ns) {
    case Ns::Any: return kind != ItemKind::Impl;
    case Ns::Macro: return kind == ItemKind::Macro;
    case Ns::Type:
      return kind == ItemKind::Struct || kind == ItemKind::Enum || kind == ItemKind::Union ||
             kind == ItemKind::Trait || kind == ItemKind::TypeAlias || kind == ItemKind::AssocType ||
             kind == ItemKind::Module || kind == ItemKind::Variant;
    case Ns::Value:
      return kind == ItemKind::Function || kind == ItemKind::Method || kind == ItemKind::TyMethod ||
             kind == ItemKind::Const || kind == ItemKind::AssocConst || kind == ItemKind::Static ||
             kind == ItemKind::Variant || kind == ItemKind::StructField || kind == ItemKind::Struct;
  }
  return false;
}

bool accepts(const Want& want, ItemKind kind) {
  if (!want.kinds.empty()) return std::find(want.kinds.begin(), want.kinds.end(), kind) != want.kinds.end();
  return in_ns(kind, want.ns);
}

// Narrower than Ns::Type: modules, variants and associated types are left out, because `Self` is
// never resolved to one of them.
bool is_type_kind(ItemKind kind) {
  return kind == ItemKind::Struct || kind == ItemKind::Enum || kind == ItemKind::Union || kind == ItemKind::Trait ||
         kind == ItemKind::TypeAlias;
}

// rustdoc's disambiguators, before "@".
std::optional<Want> disambiguator(std::string_view word) {
  using K = ItemKind;
  static const std::pair<std::string_view, std::vector<ItemKind>> table[] = {
      {"struct", {K::Struct}},
      {"enum", {K::Enum}},
      {"union", {K::Union}},
      {"trait", {K::Trait}},
      {"mod", {K::Module}},
      {"module", {K::Module}},
      {"fn", {K::Function, K::Method, K::TyMethod}},
      {"function", {K::Function, K::Method, K::TyMethod}},
      {"method", {K::Function, K::Method, K::TyMethod}},
      {"const", {K::Const, K::AssocConst}},
      {"constant", {K::Const, K::AssocConst}},
      {"static", {K::Static}},
      {"type", {K::Struct, K::Enum, K::Union, K::Trait, K::TypeAlias, K::AssocType}},
      {"typealias", {K::TypeAlias}},
      {"tyalias", {K::TypeAlias}},
      {"macro", {K::Macro}},
      {"derive", {K::Macro}},
      {"attr", {K::Macro}},
      {"field", {K::StructField}},
      {"variant", {K::Variant}},
  };
  if (word == "value") return Want{Ns::Value, {}};
  // Primitives have no item kind to list, so the type namespace is asked, and resolve_outside
  // finds them after the crate's own names gave nothing.
  if (word == "prim" || word == "primitive") return Want{Ns::Type, {}};
  for (const auto& [name, kinds] : table)
    if (name == word) return Want{Ns::Any, kinds};
  return std::nullopt;
}

// One `r#` may stand in front; what is left must not be empty or start with a digit, so `r#` alone
// and `2d` both fail.
bool is_identifier(std::string_view s) {
  if (s.starts_with("r#")) s.remove_prefix(2);
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (const char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80)) {
      return false;
    }
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A link's text as rustdoc reads it: the path, what it asks for and the
// fragment after "#".
struct ParsedLink {
  std::vector<std::string> segments;
  Want want;
  std::string fragment;
  bool absolute = false;  // written with a leading "::"
};

std::optional<ParsedLink> parse_link(std::string_view dest) {
  std::string_view s = trimmed(dest);
  while (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = trimmed(s.substr(1, s.size() - 2));
  ParsedLink link;
  if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
    link.fragment = std::string(s.substr(hash + 1));
    s = s.substr(0, hash);
  }
  if (const std::size_t at = s.find('@'); at != std::string_view::npos) {
    const std::optional<Want> want = disambiguator(s.substr(0, at));
    if (!want) return std::nullopt;
    link.want = *want;
    s = s.substr(at + 1);
  }
  for (const std::string_view suffix : {"!()", "![]", "!{}", "!"}) {
    if (s.ends_with(suffix)) {
      s.remove_suffix(suffix.size());
      link.want = Want{Ns::Any, {ItemKind::Macro}};
      break;
    }
  }
  if (s.ends_with("()")) {
    s.remove_suffix(2);
    link.want = Want{Ns::Any, {ItemKind::Function, ItemKind::Method, ItemKind::TyMethod}};
  }
  // Generics are no part of the path: `Vec<T>` is `Vec`, `Vec::<T>::new` is `Vec::new`.
  std::string path;
  int depth = 0;
  for (const char c : s) {
    if (c == '<') {
      if (depth == 0 && path.ends_with("::")) path.resize(path.size() - 2);
      ++depth;
    } else if (c == '>') {
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (depth == 0) {
      path += c;
    }
  }
  if (depth != 0) return std::nullopt;
  std::string_view p = trimmed(path);
  if (p.starts_with("::")) {
    p.remove_prefix(2);
    link.absolute = true;
  }
  if (p.empty()) return std::nullopt;
  for (const std::string_view segment : split_path(p)) {
    if (!is_identifier(segment)) return std::nullopt;
    link.segments.emplace_back(segment);
  }
  return link;
}

// Where a path leads.
struct Target {
  enum class Kind { None, Item, Module, Std, Primitive, Elsewhere } kind = Kind::None;
  ItemRef item;          // Item
  std::string module;    // Module: its key
  std::string crate;     // Std: "std", "core" or "alloc"; Elsewhere: the crate a `use` names
  std::string path;      // Std, Elsewhere: below the crate; Primitive: the name
  std::string member;    // Primitive: a member of it
  bool through_glob = false;  // Elsewhere: only a glob of the other crate's says it may be there
  bool found() const { return kind != Kind::None; }
};

Target item_target(ItemRef ref) {
  Target t;
  t.kind = Target::Kind::Item;
  t.item = ref;
  return t;
}

Target module_target(std::string key) {
  Target t;
  t.kind = Target::Kind::Module;
  t.module = std::move(key);
  return t;
}

Target std_target(std::string crate, std::string path) {
  Target t;
  t.kind = Target::Kind::Std;
  t.crate = std::move(crate);
  t.path = std::move(path);
  return t;
}

bool is_std_crate(std::string_view name) {
  return name == "std" || name == "core" || name == "alloc" || name == "proc_macro";
}

}  // namespace

struct LinkMemoState {
  // A lookup no cycle and no depth limit cut short answers the same from
  // anywhere that has `reach` levels left below it.
  struct Answer {
    Target target;
    // A lookup made at depth 2 whose deepest recorded step was at 5 has reach 3, so with max_depth
    // 12 it is reused at depth 9 or less.
    int reach = 0;
  };
  std::unordered_map<std::string, Answer> lookups;
  // Lookups cut short, kept for one link only, with the depth they were
  // made at: a glob cycle is walked once, not once per path into it.
  std::unordered_map<std::string, std::pair<Target, int>> this_link;
  // Per file, its items as (line, index) in order.
  std::unordered_map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> lines;
  // Cycles, depth limits and `Self`s met since the lookup under way began:
  // the lowest level of the lookups under way that one went back to (1 for
  // the first), 0 for a depth limit or a `Self`, which hold for one place
  // only; no_cut when none.
  static constexpr std::size_t no_cut = static_cast<std::size_t>(-1);
  std::size_t lowest_cut = no_cut;
  int deepest = 0;       // the deepest lookup under the one under way
  const CrateLinks* links = nullptr;
};

namespace {

// Where the docs stand and what a lookup shares with the lookups around it. It borrows everything
// it points to and lives for one resolve_doc_link call. Functions take it as const, yet still
// change the active list and the memo, which are held by pointer.
struct Scope {
  const CrateLinks& links;
  std::size_t file;
  std::string target;
  std::string module;       // where names are looked up
  std::string page_module;  // whose page the docs are on, for file layout links
  bool has_self = false;
  ItemRef self;
  // The (module, name) lookups under way: globs that see each other, or a
  // `use` of its own name, end here instead of going round.
  std::vector<std::string>* active = nullptr;
  LinkMemoState* memo = nullptr;
};

const CrateIndex& index_of(const Scope& s) { return *s.links.index; }
const FileItems& items_of(const Scope& s, ItemRef r) { return index_of(s).files[r.file].items; }
const RustItem& item_of(const Scope& s, ItemRef r) { return items_of(s, r).items[r.item]; }
std::string_view name_of(const Scope& s, ItemRef r) { return items_of(s, r).name(item_of(s, r)); }

std::string item_module(const CrateIndex& index, ItemRef r) {
  const FileItems& items = index.files[r.file].items;
  return join(index.files[r.file].module, items.module(items.items[r.item]));
}

std::string key_of_module_item(const Scope& s, ItemRef r) {
  return module_key(s.target, join(item_module(index_of(s), r), name_of(s, r)));
}

std::string_view key_of(const CrateLinks& links, const CrateLinks::Module& m) {
  return std::string_view(links.module_keys).substr(m.key_at, m.key_size);
}

const CrateLinks::Module* find_module(const CrateLinks& links, std::string_view key) {
  const auto at = std::lower_bound(links.modules.begin(), links.modules.end(), key,
                                   [&](const CrateLinks::Module& m, std::string_view k) { return key_of(links, m) < k; });
  return at != links.modules.end() && key_of(links, *at) == key ? &*at : nullptr;
}

struct Refs {
  const ItemRef* first = nullptr;
  const ItemRef* last = nullptr;
  bool empty() const { return first == last; }
};

Refs refs_of(const CrateLinks& links, std::uint32_t from, std::uint32_t to) {
  return {links.refs.data() + from, links.refs.data() + to};
}

// The refs of `refs` (sorted by target and name_of) that have this target and name.
template <typename NameOf>
Refs keyed(const CrateIndex& index, const std::vector<ItemRef>& refs, std::string_view target, std::string_view name,
           NameOf name_of) {
  const auto before = [&](ItemRef r) {
    const std::string_view t = index.files[r.file].target;
    return t < target || (t == target && name_of(r) < name);
  };
  const auto first = std::partition_point(refs.begin(), refs.end(), before);
  const auto last = std::partition_point(first, refs.end(), [&](ItemRef r) {
    return index.files[r.file].target == target && name_of(r) == name;
  });
  return {refs.data() + (first - refs.begin()), refs.data() + (last - refs.begin())};
}

Target resolve_path(const Scope& s, const std::string& scope_key, const std::vector<std::string>& segments,
                    const Want& want, int depth);

// A member of a type as rustdoc looks for it: the items of its inherent
// impls, then its own fields, variants or trait items, then the items of
// its trait impls.
Target member_of(const Scope& s, ItemRef type, std::string_view name, const Want& want) {
  const CrateIndex& index = index_of(s);
  const auto search_children = [&](ItemRef parent) -> Target {
    // Items are in source order, each after its parent: its children are
    // among those that follow it up to the first outside it.
    const FileItems& file = index.files[parent.file].items;
    const std::vector<RustItem>& items = file.items;
    for (std::size_t i = parent.item + 1; i < items.size() && items[i].parent != no_parent && items[i].parent >= parent.item;
         ++i) {
      if (items[i].parent == parent.item && file.name(items[i]) == name && accepts(want, items[i].kind)) {
        return item_target({parent.file, static_cast<std::uint32_t>(i)});
      }
    }
    return {};
  };
  const RustItem& type_item = item_of(s, type);
  const Refs impls = type_item.kind == ItemKind::Trait || type_item.kind == ItemKind::Module
                         ? Refs{}
                         : keyed(index, s.links.impls, s.target, name_of(s, type),
                                 [&](ItemRef r) { return items_of(s, r).self_type(r.item); });
  const std::string type_module = item_module(index, type);
  const auto search_impls = [&](bool inherent) -> Target {
    if (impls.empty()) return {};
    // Two types of one name: the impls beside the type first.
    for (const bool beside : {true, false}) {
      for (const ItemRef* impl = impls.first; impl != impls.last; ++impl) {
        if (items_of(s, *impl).trait_name(impl->item).empty() != inherent) continue;
        if ((item_module(index, *impl) == type_module) != beside) continue;
        if (Target t = search_children(*impl); t.found()) return t;
      }
    }
    return {};
  };
  if (Target t = search_impls(true); t.found()) return t;
  if (Target t = search_children(type); t.found()) return t;
  if (Target t = search_impls(false); t.found()) return t;
  // `type Signals = SignalsInfo<SignalOnly>`: the members of the type it names.
  const std::string_view aliased_type = items_of(s, type).self_type(type.item);
  if (type_item.kind != ItemKind::TypeAlias || aliased_type.empty() || aliased_type == name_of(s, type)) return {};
  const Refs aliased = keyed(index, s.links.impls, s.target, aliased_type,
                             [&](ItemRef r) { return items_of(s, r).self_type(r.item); });
  for (const bool inherent : {true, false}) {
    for (const ItemRef* impl = aliased.first; impl != aliased.last; ++impl) {
      if (items_of(s, *impl).trait_name(impl->item).empty() != inherent) continue;
      if (Target t = search_children(*impl); t.found()) return t;
    }
  }
  return {};
}

Target lookup_in_uses(const Scope& s, const std::string& key, const CrateLinks::Module& module, std::string_view name,
                      const Want& want, int depth);

std::string_view item_name(const CrateIndex& index, ItemRef r) {
  const FileItems& items = index.files[r.file].items;
  return items.name(items.items[r.item]);
}
std::string_view use_name(const CrateIndex& index, ItemRef r) {
  const FileItems& items = index.files[r.file].items;
  return items.name(items.uses[r.item]);
}

// The refs of `refs` (sorted by name_of) that have the name `name`.
template <typename NameOf>
Refs named(Refs refs, std::string_view name, NameOf name_of) {
  const ItemRef* first = std::partition_point(refs.first, refs.last, [&](ItemRef r) { return name_of(r) < name; });
  const ItemRef* last = std::partition_point(first, refs.last, [&](ItemRef r) { return name_of(r) == name; });
  return {first, last};
}

// What a lookup asks for, as a few bytes of a memo's key.
std::string want_code(const Want& want) {
  std::uint32_t kinds = 0;
  // One bit per kind, so order and repeats in want.kinds do not change the key. The shift holds
  // only while ItemKind values stay below 32.
  for (const ItemKind kind : want.kinds) kinds |= 1U << static_cast<unsigned>(kind);
  std::string code(1, static_cast<char>('0' + static_cast<int>(want.ns)));
  // The code is always five bytes and stands last in the key, so a raw zero or newline byte in it
  // cannot blur where it starts.
  for (int b = 0; b < 32; b += 8) code += static_cast<char>((kinds >> b) & 0xff);
  return code;
}

// A name as a module sees it: its own items, then its `use`s, then its globs.
Target lookup_in_module(const Scope& s, const std::string& key, std::string_view name, const Want& want, int depth) {
  LinkMemoState& memo = *s.memo;
  memo.deepest = std::max(memo.deepest, depth);
  if (depth > max_depth) {
    memo.lowest_cut = 0;
    return {};
  }
  const CrateLinks::Module* found = find_module(s.links, key);
  if (found == nullptr) return {};
  const CrateLinks::Module& module = *found;
  const CrateIndex& index = index_of(s);
  const auto [first, last] =
      named(refs_of(s.links, module.items, module.uses), name, [&](ItemRef r) { return item_name(index, r); });
  for (const ItemRef* ref = first; ref != last; ++ref) {
    if (accepts(want, item_of(s, *ref).kind)) return item_target(*ref);
  }
  if (accepts(want, ItemKind::Module)) {
    // A module whose `mod` stands where the index does not see it (inside
    // a macro's call), found by its file.
    const std::size_t newline = key.find('\n');
    const CrateLinks::Module* file_module =
        find_module(s.links, module_key(key.substr(0, newline), join(key.substr(newline + 1), name)));
    if (file_module != nullptr && file_module->file != CrateLinks::none) {
      return module_target(std::string(key_of(s.links, *file_module)));
    }
  }
  if (module.uses == module.end) return {};
  const std::string lookup = key + '\n' + std::string(name);
  if (const auto cycle = std::find(s.active->begin(), s.active->end(), lookup); cycle != s.active->end()) {
    memo.lowest_cut = std::min(memo.lowest_cut, static_cast<std::size_t>(cycle - s.active->begin()) + 1);
    return {};
  }
  const std::string memo_key = lookup + '\n' + want_code(want);
  if (const auto hit = memo.lookups.find(memo_key); hit != memo.lookups.end() && depth + hit->second.reach <= max_depth) {
    return hit->second.target;
  }
  if (const auto hit = memo.this_link.find(memo_key); hit != memo.this_link.end() && depth >= hit->second.second) {
    return hit->second.first;
  }
  const std::size_t lowest_cut = memo.lowest_cut;
  memo.lowest_cut = LinkMemoState::no_cut;
  const int deepest = memo.deepest;
  memo.deepest = depth;
  s.active->push_back(lookup);
  const std::size_t level = s.active->size();
  Target t = lookup_in_uses(s, key, module, name, want, depth);
  s.active->pop_back();
  const int reach = memo.deepest - depth;
  memo.deepest = std::max(deepest, memo.deepest);
  // Cut short only where it came back to itself or to a lookup under it,
  // a lookup answers the same wherever it is made (the root of a cycle).
  const bool whole = memo.lowest_cut >= level;
  memo.lowest_cut = std::min(lowest_cut, memo.lowest_cut);
  if (whole) {
    memo.lookups.try_emplace(memo_key, LinkMemoState::Answer{t, reach});
  } else {
    memo.this_link.insert_or_assign(memo_key, std::make_pair(t, depth));
  }
  return t;
}

Target resolve_first(const Scope& s, const std::string& scope_key, std::string_view name, const Want& want,
                     int depth);

// Whether a lookup found something of this crate.
bool has_local(const Target& t) { return t.found() && t.kind != Target::Kind::Elsewhere; }

// A `use` path that can only be into another crate's items: its head is
// no keyword of paths and no crate of the standard library.
bool names_other_crate(const std::vector<std::string>& segments) {
  const std::string& head = segments[0];
  return head != "crate" && head != "self" && head != "super" && head != "Self" && !is_std_crate(head);
}

Target lookup_in_uses(const Scope& s, const std::string& key, const CrateLinks::Module& module, std::string_view name,
                      const Want& want, int depth) {
  const CrateIndex& index = index_of(s);
  const auto [first, last] =
      named(refs_of(s.links, module.uses, module.globs), name, [&](ItemRef r) { return use_name(index, r); });
  const Refs globs = refs_of(s.links, module.globs, module.end);
  Target elsewhere;  // another crate's, if nothing of this crate has the name: a `use` first, then a glob
  for (const bool glob : {false, true}) {
    for (const ItemRef* at = glob ? globs.first : first; at != (glob ? globs.last : last); ++at) {
      const ItemRef ref = *at;
      const FileItems& items = index.files[ref.file].items;
      std::vector<std::string> segments;
      for (const std::string_view segment : split_path(items.path(items.uses[ref.item]))) segments.emplace_back(segment);
      if (segments.empty() || segments[0].empty()) continue;
      if (!glob) {
        Target t = resolve_path(s, key, segments, want, depth + 1);
        if (!t.found() && segments[0] != "crate" && segments[0] != "self" && segments[0] != "super") {
          // A path of the 2015 edition starts at the crate's top.
          t = resolve_path(s, module_key(s.target, ""), segments, want, depth + 1);
          // Nothing here of that name at all (not a module without the item): the
          // head names another crate.
          if (!t.found() && segments.size() > 1 && names_other_crate(segments) &&
              !has_local(resolve_first(s, key, segments[0], Want{}, depth + 1)) &&
              !has_local(resolve_first(s, module_key(s.target, ""), segments[0], Want{}, depth + 1))) {
            t.kind = Target::Kind::Elsewhere;
            t.crate = segments[0];
            for (std::size_t k = 1; k < segments.size(); ++k) t.path = join(t.path, segments[k]);
          }
        }
        // Another crate's item may be of another namespace (a derive macro named
        // like the trait a glob brings in): this crate's globs come first.
        if (t.kind == Target::Kind::Elsewhere) {
          if (!elsewhere.found()) elsewhere = std::move(t);
        } else if (t.found()) {
          return t;
        }
        continue;
      }
      Target from = resolve_path(s, key, segments, Want{Ns::Type, {}}, depth + 1);
      if (from.kind == Target::Kind::Item && item_of(s, from.item).kind == ItemKind::Module) {
        from = module_target(key_of_module_item(s, from.item));
      }
      if (from.kind == Target::Kind::Module && from.module != key) {
        if (Target t = lookup_in_module(s, from.module, name, want, depth + 1); t.found()) {
          // A guess through that module's own globs waits for the globs after this one.
          if (!t.through_glob) return t;
          if (!elsewhere.found()) elsewhere = std::move(t);
        }
      } else if (from.kind == Target::Kind::Item && item_of(s, from.item).kind == ItemKind::Enum) {
        if (Target t = member_of(s, from.item, name, want); t.found()) return t;
      } else if (from.kind == Target::Kind::Std && std_knows(join(from.path, name))) {
        // `use std::path::*;`: only names the table knows, which are sure to be there.
        return std_target(from.crate, join(from.path, name));
      } else if (const bool used = from.kind == Target::Kind::Elsewhere && !from.through_glob;
                 !elsewhere.found() && (used || ((!from.found() || from.through_glob) && names_other_crate(segments)))) {
        // `pub use tracing_core::field::*;`, or through a `use` of it. (A guess
        // of a glob is no place to start from: it may be this glob's own.)
        elsewhere.kind = Target::Kind::Elsewhere;
        elsewhere.crate = used ? from.crate : segments[0];
        elsewhere.path = used ? from.path : std::string();
        for (std::size_t k = used ? segments.size() : 1; k < segments.size(); ++k) {
          elsewhere.path = join(elsewhere.path, segments[k]);
        }
        elsewhere.path = join(elsewhere.path, name);
        elsewhere.through_glob = true;
      }
    }
  }
  return elsewhere;
}

// macro_rules! are seen from modules below where they are written, and
// exported ones from anywhere.
Target lookup_macro(const Scope& s, std::string_view name) {
  const Refs found = keyed(index_of(s), s.links.macros, s.target, name, [&](ItemRef r) { return name_of(s, r); });
  if (found.empty()) return {};
  return item_target(*found.first);
}

// Whether the module itself holds a module of that name (not through a `use`).
bool has_own_module(const Scope& s, const std::string& key, std::string_view name) {
  const CrateLinks::Module* found = find_module(s.links, key);
  if (found == nullptr) return false;
  const CrateIndex& index = index_of(s);
  const auto [first, last] =
      named(refs_of(s.links, found->items, found->uses), name, [&](ItemRef r) { return item_name(index, r); });
  for (const ItemRef* ref = first; ref != last; ++ref) {
    if (item_of(s, *ref).kind == ItemKind::Module) return true;
  }
  return false;
}

Target resolve_first(const Scope& s, const std::string& scope_key, std::string_view name, const Want& want,
                     int depth) {
  Target t = lookup_in_module(s, scope_key, name, want, depth);
  if (t.found() && t.kind != Target::Kind::Elsewhere) return t;
  // This crate's macro before another crate's item of the name.
  if (accepts(want, ItemKind::Macro)) {
    if (Target m = lookup_macro(s, name); m.found()) return m;
  }
  return t;
}

Target resolve_path(const Scope& s, const std::string& scope_key, const std::vector<std::string>& segments,
                    const Want& want, int depth) {
  if (segments.empty()) return {};
  s.memo->deepest = std::max(s.memo->deepest, depth);
  if (depth > max_depth) {
    s.memo->lowest_cut = 0;
    return {};
  }
  const std::size_t newline = scope_key.find('\n');
  const std::string scope_module = scope_key.substr(newline + 1);
  const Want type_want{Ns::Type, {}};
  Target current;
  std::size_t i = 1;
  const std::string& first = segments[0];
  // The crate's own name starts a path only when it names the crate: not
  // for a macro of the same name (`indexmap!`).
  if (first == "crate" || (first == index_of(s).name && (segments.size() > 1 || accepts(want, ItemKind::Module)))) {
    current = module_target(module_key(s.target, ""));
  } else if (first == "self") {
    current = module_target(scope_key);
  } else if (first == "super") {
    std::string module = parent_module(scope_module);
    while (i < segments.size() && segments[i] == "super") {
      module = parent_module(module);
      ++i;
    }
    current = module_target(module_key(s.target, module));
  } else if (first == "Self") {
    s.memo->lowest_cut = 0;  // an answer that holds for this place only
    if (!s.has_self) return {};
    current = item_target(s.self);
  } else if (is_std_crate(first) && !has_own_module(s, scope_key, first)) {
    // (A module of the crate may be called `core`: it comes first.)
    std::string path;
    for (std::size_t k = 1; k < segments.size(); ++k) path = join(path, segments[k]);
    return std_target(first, path);
  } else {
    current = resolve_first(s, scope_key, first, segments.size() == 1 ? want : type_want, depth);
    // A glob's guess is no head of a path: `tracing_core::x` is that crate's, not a
    // `tracing_core` inside the crate a glob brings in.
    if (current.through_glob && segments.size() > 1) current = {};
    if (!current.found()) return {};
  }
  for (; i < segments.size(); ++i) {
    const Want& w = i + 1 == segments.size() ? want : type_want;
    const std::string& name = segments[i];
    if (current.kind == Target::Kind::Std || current.kind == Target::Kind::Elsewhere) {
      current.path = join(current.path, name);
      continue;
    }
    if (current.kind == Target::Kind::Item && item_of(s, current.item).kind == ItemKind::Module) {
      current = module_target(key_of_module_item(s, current.item));
    }
    if (current.kind == Target::Kind::Module) {
      Target next = lookup_in_module(s, current.module, name, w, depth);
      // What this crate has comes before another crate's item of the name.
      if (!has_local(next) && i + 1 < segments.size()) {
        if (Target any = lookup_in_module(s, current.module, name, Want{}, depth); has_local(any) || !next.found()) {
          next = std::move(any);
        }
      }
      if (!has_local(next) && accepts(w, ItemKind::Macro)) {
        if (Target m = lookup_macro(s, name); m.found()) next = std::move(m);
      }
      current = std::move(next);
    } else if (current.kind == Target::Kind::Item) {
      const RustItem& item = item_of(s, current.item);
      if (!is_type_kind(item.kind) && item.kind != ItemKind::Variant) return {};
      current = member_of(s, current.item, name, i + 1 == segments.size() ? want : Want{});
    } else {
      return {};
    }
    if (!current.found()) return {};
  }
  if (current.kind == Target::Kind::Item && !accepts(want, item_of(s, current.item).kind)) return {};
  return current;
}

// The standard library's names every module sees, and the primitive types.
Target resolve_outside(const ParsedLink& link) {
  const std::string& first = link.segments[0];
  std::string rest;
  for (std::size_t k = 1; k < link.segments.size(); ++k) rest = join(rest, link.segments[k]);
  if (const std::string_view path = std_prelude_path(first); !path.empty()) {
    return std_target("std", join(path, rest));
  }
  if ((first == "true" || first == "false") && link.segments.size() == 1) {
    // rustdoc's own reading of the two words: the type they are of.
    Target t;
    t.kind = Target::Kind::Primitive;
    t.path = "bool";
    return t;
  }
  if (is_primitive(first) && link.segments.size() <= 2) {
    Target t;
    t.kind = Target::Kind::Primitive;
    t.path = first;
    t.member = rest;
    return t;
  }
  return {};
}

Target resolve_parsed(const Scope& s, const ParsedLink& link) {
  const std::string key = module_key(s.target, s.module);
  // Another crate's item, whose namespace is not known here, waits until no
  // namespace of this crate answers.
  Target guess;
  const auto answers = [&](const Target& t) {
    if (t.kind == Target::Kind::Elsewhere && !guess.found()) guess = t;
    return has_local(t);
  };
  if (link.absolute && is_std_crate(link.segments[0])) {
    // `::std::x`: the crate, whatever a module of this crate is called.
    std::string path;
    for (std::size_t k = 1; k < link.segments.size(); ++k) path = join(path, link.segments[k]);
    return std_target(link.segments[0], path);
  }
  if (link.want.kinds.empty() && link.want.ns == Ns::Any) {
    for (const Ns ns : {Ns::Type, Ns::Value, Ns::Macro}) {
      if (Target t = resolve_path(s, key, link.segments, Want{ns, {}}, 0); answers(t)) return t;
    }
    // Fields and the like, which no namespace of a module holds.
    if (Target t = resolve_path(s, key, link.segments, Want{}, 0); answers(t)) return t;
  } else if (Target t = resolve_path(s, key, link.segments, link.want, 0); answers(t)) {
    return t;
  }
  return guess.found() ? guess : resolve_outside(link);
}

// rustdoc's fragment for a member ("method.new") as kinds and a name.
std::optional<std::pair<Want, std::string>> member_fragment(std::string_view fragment) {
  using K = ItemKind;
  // `method.` and `tymethod.` accept each other's kind, since a trait's method changes from the
  // second to the first once it has a default body.
  static const std::pair<std::string_view, std::vector<ItemKind>> table[] = {
      {"method.", {K::Method, K::TyMethod, K::Function}},
      {"tymethod.", {K::TyMethod, K::Method}},
      {"variant.", {K::Variant}},
      {"structfield.", {K::StructField}},
      {"associatedtype.", {K::AssocType}},
      {"associatedconstant.", {K::AssocConst}},
  };
  for (const auto& [prefix, kinds] : table) {
    if (fragment.starts_with(prefix)) return std::make_pair(Want{Ns::Any, kinds}, std::string(fragment.substr(prefix.size())));
  }
  return std::nullopt;
}

// rustdoc's file prefixes of items.
std::optional<Want> page_kind(std::string_view prefix) {
  using K = ItemKind;
  static const std::pair<std::string_view, std::vector<ItemKind>> table[] = {
      {"struct", {K::Struct}},       {"enum", {K::Enum}},        {"union", {K::Union}},
      {"trait", {K::Trait}},         {"fn", {K::Function}},      {"macro", {K::Macro}},
      {"constant", {K::Const}},      {"static", {K::Static}},    {"type", {K::TypeAlias}},
      {"derive", {K::Macro}},        {"attr", {K::Macro}},       {"traitalias", {K::Trait}},
  };
  for (const auto& [name, kinds] : table)
    if (name == prefix) return Want{Ns::Any, kinds};
  return std::nullopt;
}

// Looks at the part before "#", so `struct.Foo.html#method.bar` counts, as does a bare
// `#method.bar`. What fails this test is read as a path by parse_link.
bool is_layout_link(std::string_view dest) {
  const std::string_view path = dest.substr(0, dest.find('#'));
  return dest.starts_with("#") || path.ends_with(".html");
}

// A fragment that is not in a member's form, such as a heading's id, is dropped and the item
// itself stands. One that names a member the item lacks gives a target not found, which ends as an
// unresolved link. Targets other than items ignore the fragment.
std::optional<Target> with_fragment(const Scope& s, Target t, std::string_view fragment) {
  if (fragment.empty() || t.kind != Target::Kind::Item) return t;
  const auto member = member_fragment(fragment);
  if (!member) return t;
  return member_of(s, t.item, member->second, member->first);
}

// `struct.Foo.html#method.bar`, `../x/enum.Y.html`, `index.html`,
// `#method.bar`. Empty when the link is not of that layout.
std::optional<Target> resolve_layout(const Scope& s, std::string_view dest) {
  const std::size_t hash = dest.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : dest.substr(hash + 1);
  const std::string_view path = dest.substr(0, hash);
  if (path.empty()) {
    if (!member_fragment(fragment)) return std::nullopt;  // a heading's id, or the like
    if (!s.has_self) return Target{};
    return with_fragment(s, item_target(s.self), fragment);
  }
  std::vector<std::string> module;
  for (const std::string_view segment : split_path(s.page_module))
    if (!segment.empty()) module.emplace_back(segment);
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  bool outside = false;
  if (path.starts_with("/")) {
    // From the top of the site: the crates' folders.
    module.clear();
    outside = true;
    from = 1;
  }
  for (std::size_t at; (at = path.find('/', from)) != std::string_view::npos; from = at + 1) {
    parts.push_back(path.substr(from, at - from));
  }
  const std::string_view file = path.substr(from);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string_view part = parts[k];
    if (part == "." || part.empty()) continue;
    if (outside) {
      if (part == index_of(s).name) {
        outside = false;
        continue;
      }
      if (!is_std_crate(part)) return Target{};
      // Into the standard library's own layout, as written.
      Target t;
      t.kind = Target::Kind::Std;
      t.crate = "layout";
      std::string rest;
      for (std::size_t r = k; r < parts.size(); ++r) rest += std::string(parts[r]) + "/";
      t.path = rest + std::string(file) + (fragment.empty() ? "" : "#" + std::string(fragment));
      return t;
    }
    if (part == "..") {
      if (module.empty()) {
        outside = true;
      } else {
        module.pop_back();
      }
      continue;
    }
    module.emplace_back(part);
  }
  if (outside) return Target{};
  std::string module_path;
  for (const std::string& m : module) module_path = join(module_path, m);
  const std::string key = module_key(s.target, module_path);
  if (file == "index.html") {
    if (find_module(s.links, key) == nullptr) return Target{};
    return module_target(key);
  }
  const std::size_t dot = file.find('.');
  const std::size_t last_dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == last_dot) return std::nullopt;
  const std::optional<Want> want = page_kind(file.substr(0, dot));
  const std::string_view name = file.substr(dot + 1, last_dot - dot - 1);
  if (file.substr(0, dot) == "primitive") {
    Target t;
    t.kind = Target::Kind::Primitive;
    t.path = std::string(name);
    return t;
  }
  if (!want || !is_identifier(name)) return std::nullopt;
  Target t = lookup_in_module(s, key, name, *want, 0);
  if (!t.found() && want->kinds.front() == ItemKind::Macro) t = lookup_macro(s, name);
  if (!t.found()) return Target{};
  return with_fragment(s, t, fragment);
}

std::string href_to(const Scope& s, std::size_t file, std::string_view anchor) {
  const CrateIndex& index = index_of(s);
  std::string href = relative_page_href(index.files[s.file].page, index.files[file].page);
  if (!anchor.empty()) {
    href += '#';
    href += anchor;
  } else if (href.empty()) {
    // The link leads to the very page it stands on. It still needs some text, since
    // resolve_doc_link takes an empty href for an unresolved link.
    href = "#top";
  }
  return href;
}

std::string href_of(const Scope& s, const Target& t) {
  switch (t.kind) {
    case Target::Kind::None:
    case Target::Kind::Elsewhere: return {};
    case Target::Kind::Std:
      if (t.crate == "layout") return std::string(std_docs_url) + t.path;
      return std_link(t.crate, t.path);
    case Target::Kind::Primitive: return primitive_link(t.path, t.member);
    case Target::Kind::Module: {
      const CrateLinks::Module* found = find_module(s.links, t.module);
      if (found == nullptr) return {};
      if (found->file != CrateLinks::none) return href_to(s, found->file, "");
      if (found->decl.file != CrateLinks::none) {
        return href_to(s, found->decl.file, items_of(s, found->decl).anchor(found->decl.item));
      }
      return {};
    }
    case Target::Kind::Item: {
      const RustItem& item = item_of(s, t.item);
      if (item.kind == ItemKind::Module) {
        const CrateLinks::Module* found = find_module(s.links, key_of_module_item(s, t.item));
        if (found != nullptr && found->file != CrateLinks::none) return href_to(s, found->file, "");
      }
      return href_to(s, t.item.file, items_of(s, t.item).anchor(t.item.item));
    }
  }
  return {};
}

// The type `Self` names in the docs of an item.
std::optional<ItemRef> self_of(const Scope& s, ItemRef ref, int depth = 0) {
  if (depth > 4) return std::nullopt;
  const RustItem& item = item_of(s, ref);
  if (is_type_kind(item.kind)) return ref;
  if (item.kind == ItemKind::Impl) {
    const std::string key = module_key(s.target, item_module(index_of(s), ref));
    const Target t = lookup_in_module(s, key, items_of(s, ref).self_type(ref.item), Want{Ns::Type, {}}, 0);
    if (t.kind == Target::Kind::Item && is_type_kind(item_of(s, t.item).kind)) return t.item;
    return std::nullopt;
  }
  if (item.parent == no_parent || item_of(s, {ref.file, item.parent}).kind == ItemKind::Module) return std::nullopt;
  return self_of(s, {ref.file, item.parent}, depth + 1);
}

Scope scope_for(const CrateLinks& links, std::size_t file, const DocsPlace& place, std::vector<std::string>& active,
                LinkMemoState& memo) {
  const CrateFile& f = links.index->files[file];
  Scope s{links, file, f.target, f.module, f.module, false, {}, &active, &memo};
  const std::vector<RustItem>& items = f.items.items;
  auto [lines_at, made] = memo.lines.try_emplace(file);
  std::vector<std::pair<std::size_t, std::size_t>>& lines = lines_at->second;
  if (made) {
    lines.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) lines.emplace_back(items[i].line, i);
    std::sort(lines.begin(), lines.end());
  }
  if (place.inner) {
    // `//!` right inside an inline `mod x {`: the last item above, the
    // latest of its line.
    const auto below = std::lower_bound(lines.begin(), lines.end(), std::make_pair(place.first_line, std::size_t{0}));
    const std::size_t before = below == lines.begin() ? none : std::prev(below)->second;
    if (before != none && items[before].kind == ItemKind::Module && place.first_line - items[before].line <= 2) {
      s.module = s.page_module = join(join(f.module, f.items.module(items[before])), f.items.name(items[before]));
    }
    return s;
  }
  // The first item below, the earliest of its line.
  const auto after = std::upper_bound(lines.begin(), lines.end(), std::make_pair(place.last_line, none));
  if (after == lines.end()) return s;
  const std::size_t next = after->second;
  const RustItem& item = items[next];
  s.module = s.page_module = join(f.module, f.items.module(item));
  if (item.kind == ItemKind::Module) s.page_module = join(s.module, f.items.name(item));
  if (const std::optional<ItemRef> self = self_of(s, {static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(next)})) {
    s.has_self = true;
    s.self = *self;
  }
  return s;
}

}  // namespace

CrateLinks make_crate_links(const CrateIndex& index) {
  CrateLinks links;
  links.index = &index;
  struct Gathered {
    std::vector<ItemRef> items, uses, globs;
    std::uint32_t file = CrateLinks::none;
    ItemRef decl{CrateLinks::none, CrateLinks::none};
  };
  std::unordered_map<std::string, Gathered> modules;
  for (std::uint32_t f = 0; f < index.files.size(); ++f) {
    const CrateFile& file = index.files[f];
    modules[module_key(file.target, file.module)].file = f;
    const FileItems& items = file.items;
    for (std::uint32_t i = 0; i < items.items.size(); ++i) {
      const RustItem& item = items.items[i];
      const std::string module = join(file.module, items.module(item));
      if (item.parent == no_parent || (item.parent < items.items.size() && items.items[item.parent].kind == ItemKind::Module)) {
        modules[module_key(file.target, module)].items.push_back({f, i});
      }
      if (item.kind == ItemKind::Module) {
        Gathered& m = modules[module_key(file.target, join(module, items.name(item)))];
        if (m.decl.file == CrateLinks::none) m.decl = {f, i};
      } else if (item.kind == ItemKind::Impl && !items.self_type(i).empty()) {
        links.impls.push_back({f, i});
      } else if (item.kind == ItemKind::Macro) {
        links.macros.push_back({f, i});
      }
    }
    for (std::uint32_t u = 0; u < items.uses.size(); ++u) {
      Gathered& m = modules[module_key(file.target, join(file.module, items.module(items.uses[u])))];
      (items.uses[u].glob ? m.globs : m.uses).push_back({f, u});
    }
  }
  const auto by_item_name = [&](ItemRef a, ItemRef b) { return item_name(index, a) < item_name(index, b); };
  const auto by_use_name = [&](ItemRef a, ItemRef b) { return use_name(index, a) < use_name(index, b); };
  std::vector<std::pair<std::string_view, Gathered*>> keys;
  keys.reserve(modules.size());
  for (auto& [key, module] : modules) keys.emplace_back(key, &module);
  std::sort(keys.begin(), keys.end());
  std::size_t refs = 0, key_bytes = 0;
  for (const auto& [key, module] : keys) {
    refs += module->items.size() + module->uses.size() + module->globs.size();
    key_bytes += key.size();
  }
  links.refs.reserve(refs);
  links.module_keys.reserve(key_bytes);
  links.modules.reserve(keys.size());
  for (const auto& [key, module] : keys) {
    std::stable_sort(module->items.begin(), module->items.end(), by_item_name);
    std::stable_sort(module->uses.begin(), module->uses.end(), by_use_name);
    CrateLinks::Module m;
    m.key_at = static_cast<std::uint32_t>(links.module_keys.size());
    m.key_size = static_cast<std::uint32_t>(key.size());
    links.module_keys += key;
    m.items = static_cast<std::uint32_t>(links.refs.size());
    links.refs.insert(links.refs.end(), module->items.begin(), module->items.end());
    m.uses = static_cast<std::uint32_t>(links.refs.size());
    links.refs.insert(links.refs.end(), module->uses.begin(), module->uses.end());
    m.globs = static_cast<std::uint32_t>(links.refs.size());
    links.refs.insert(links.refs.end(), module->globs.begin(), module->globs.end());
    m.end = static_cast<std::uint32_t>(links.refs.size());
    m.file = module->file;
    m.decl = module->decl;
    links.modules.push_back(m);
  }
  const auto by_target_and = [&](auto name_of) {
    return [&index, name_of](ItemRef a, ItemRef b) {
      const std::string_view ta = index.files[a.file].target, tb = index.files[b.file].target;
      return ta < tb || (ta == tb && name_of(a) < name_of(b));
    };
  };
  std::stable_sort(links.impls.begin(), links.impls.end(), by_target_and([&index](ItemRef r) {
                     const FileItems& items = index.files[r.file].items;
                     return items.self_type(r.item);
                   }));
  std::stable_sort(links.macros.begin(), links.macros.end(),
                   by_target_and([&index](ItemRef r) { return item_name(index, r); }));
  links.impls.shrink_to_fit();
  links.macros.shrink_to_fit();
  return links;
}

// Defined here, as is the destructor, because unique_ptr needs the complete LinkMemoState to
// create and delete it.
LinkMemo::LinkMemo() : state(std::make_unique<LinkMemoState>()) {}
LinkMemo::~LinkMemo() = default;

// For a single link: the memo ends with the call, so a series of links is better served by the
// overload that takes one.
LinkAnswer resolve_doc_link(const CrateLinks& links, std::size_t file, std::string_view dest,
                            const DocsPlace& place) {
  LinkMemo memo;
  return resolve_doc_link(links, file, dest, place, memo);
}

LinkAnswer resolve_doc_link(const CrateLinks& links, std::size_t file, std::string_view dest,
                            const DocsPlace& place, LinkMemo& memo_of_page) {
  LinkMemoState& memo = *memo_of_page.state;
  if (memo.links != &links) {
    memo = LinkMemoState{};
    memo.links = &links;
  }
  memo.this_link.clear();
  memo.lowest_cut = LinkMemoState::no_cut;
  std::vector<std::string> active;
  Scope scope = scope_for(links, file, place, active, memo);
  std::optional<Target> target;
  if (is_layout_link(dest)) {
    target = resolve_layout(scope, dest);
    if (!target) return {};
  } else {
    const std::optional<ParsedLink> link = parse_link(dest);
    if (!link) {
      // A path gone wrong (`crate::task.`, a stray backtick) leads nowhere
      // either; a file name or a word is no link to an item.
      const bool path_like = dest.find("::") != std::string_view::npos || dest.find('@') != std::string_view::npos;
      return {path_like && dest.find('/') == std::string_view::npos ? LinkOutcome::Unresolved : LinkOutcome::Left, {}, {}};
    }
    target = resolve_parsed(scope, *link);
    if (target->kind == Target::Kind::Elsewhere) {
      LinkAnswer answer{LinkOutcome::Unresolved, {}, target->crate + "::" + target->path};
      // A glob's guess: the standard library's name, should the other crate not have it.
      if (target->through_glob) {
        if (const Target outside = resolve_outside(*link); outside.found()) {
          answer.outcome = LinkOutcome::Resolved;
          answer.href = href_of(scope, outside);
        }
      }
      return answer;
    }
    if (target->found()) target = with_fragment(scope, *target, link->fragment);
  }
  const std::string href = target ? href_of(scope, *target) : std::string();
  if (href.empty()) return {LinkOutcome::Unresolved, {}, {}};
  return {LinkOutcome::Resolved, href, {}};
}

}  // namespace page
