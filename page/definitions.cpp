#include "page/definitions.h"

namespace page {
namespace {

// The namespaces of a kind of item, as letters: Type, Value, Macro, Method
// (also under "Type::name"), Module, and Any (what a `use` may name).
std::string_view namespaces_of(const RustItem& item, const FileItems& items) {
  const bool member = item.parent != no_parent && items.items[item.parent].kind != ItemKind::Module;
  switch (item.kind) {
    case ItemKind::Struct: return "TVA";
    case ItemKind::Enum:
    case ItemKind::Union:
    case ItemKind::Trait:
    case ItemKind::TypeAlias: return "TA";
    case ItemKind::Function:
    case ItemKind::Const:
    case ItemKind::Static: return member ? "" : "VA";
    case ItemKind::Macro: return "MA";
    case ItemKind::Module: return "DA";
    case ItemKind::Method:
    case ItemKind::TyMethod:
    case ItemKind::AssocConst: return "F";
    default: return "";
  }
}

char letter_of(NameKind kind) {
  switch (kind) {
    case NameKind::Type: return 'T';
    case NameKind::Value: return 'V';
    case NameKind::Macro: return 'M';
    case NameKind::Method: return 'F';
    case NameKind::Module: return 'D';
    case NameKind::Any: return 'A';
    case NameKind::None: break;
  }
  return 0;
}

void add(CrateNames& names, std::string key, std::size_t file, const std::string& anchor) {
  const auto [at, inserted] = names.by_name.try_emplace(std::move(key), names.places.size());
  if (inserted) {
    names.places.push_back({file, anchor});
  } else {
    at->second = defined_twice;
  }
}

const DefinedPlace* lookup(const CrateNames& names, std::string_view key) {
  const auto at = names.by_name.find(std::string(key));
  if (at == names.by_name.end() || at->second == defined_twice) return nullptr;
  return &names.places[at->second];
}

std::string_view first_segment(std::string_view path) {
  const std::size_t end = path.find_first_of(":<");
  return path.substr(0, end);
}

}  // namespace

void add_defined_names(CrateNames& names, std::size_t file, const FileItems& items) {
  for (const RustItem& item : items.items) {
    for (const char space : namespaces_of(item, items)) {
      add(names, std::string(1, space) + item.name, file, item.anchor);
      if (space == 'F' && item.parent != no_parent && !items.items[item.parent].self_type.empty()) {
        add(names, "F" + items.items[item.parent].self_type + "::" + item.name, file, item.anchor);
      } else if (space == 'F' && item.parent != no_parent && items.items[item.parent].kind == ItemKind::Trait) {
        add(names, "F" + items.items[item.parent].name + "::" + item.name, file, item.anchor);
      }
    }
  }
}

const DefinedPlace* find_definition(const CrateNames& names, NameKind kind, std::string_view name,
                                    std::string_view path) {
  const char letter = letter_of(kind);
  if (letter == 0 || name.empty()) return nullptr;
  const std::string_view first = first_segment(path);
  if (!path.empty() && first != "crate" && first != "self" && first != "super") {
    const bool upper = !first.empty() && first[0] >= 'A' && first[0] <= 'Z';
    if (upper && (kind == NameKind::Value || kind == NameKind::Method)) {
      // `Type::name`: an associated function or constant of that type.
      // Its generics go first: `Foo::<u8>::new`, `Foo<T>::new`.
      std::string_view bare = path.substr(0, path.find('<'));
      while (!bare.empty() && (bare.back() == ':' || bare.back() == ' ')) bare.remove_suffix(1);
      const std::size_t last = bare.rfind("::");
      const std::string_view type = last == std::string_view::npos ? bare : bare.substr(last + 2);
      if (type == "Self") return lookup(names, "F" + std::string(name));
      return lookup(names, "F" + std::string(type) + "::" + std::string(name));
    }
    // A path through a module of the crate; any other leads outside it.
    if (upper || lookup(names, "D" + std::string(first)) == nullptr) return nullptr;
  }
  return lookup(names, std::string(1, letter) + std::string(name));
}

NameLinker page_name_linker(const CrateNames& names, std::size_t file,
                            std::function<std::string(std::size_t file)> page_href) {
  return [&names, file, page_href = std::move(page_href)](NameKind kind, std::string_view name,
                                                           std::string_view path, std::string& href) {
    const DefinedPlace* place = find_definition(names, kind, name, path);
    if (place == nullptr) return false;
    if (place->file != file) href = page_href(place->file);
    href += '#';
    href += place->anchor;
    return true;
  };
}

}  // namespace page
