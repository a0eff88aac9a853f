/*
 * Turns cargo's JSON into a flat, sorted list of packages whose dependencies are indices into that
 * list. Packages are first held by id, edges come from the resolved graph or else from manifest
 * paths, and a breadth-first walk from the members picks what is kept. Indices are handed out only
 * after sorting, and the records are moved out last, since the steps before still read them
 * through pointers into the map. A string field that is missing or of another type reads as empty
 * instead of failing the run.
 */
#include "page/cargo_metadata.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace page {
namespace {

using nlohmann::json;

// nlohmann's find gives end() for a missing key and also for a value that is not an object, so
// both, like a null or a number, come back as an empty string.
std::string string_at(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "/w/a/Cargo.toml" gives "/w/a", a bare "Cargo.toml" gives ".", and "/Cargo.toml" gives an empty
// string.
std::string parent_dir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string code_name(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

bool lib_kind(std::string_view kind) {
  static constexpr std::string_view kinds[] = {"lib", "rlib", "dylib", "cdylib", "staticlib", "proc-macro"};
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// Versions compared as cargo orders them, numbers as numbers; enough for
// the order of a list.
bool version_less(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      const std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // With no leading zeros a longer run of digits is the larger number, and runs of equal
      // length compare as text, so nothing is converted and nothing can overflow. For "1.9.0" and
      // "1.10.0" the runs "9" and "10" differ in length, so 1.9.0 comes first, where plain text
      // order would put it last.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

CargoPackage read_package(const json& p) {
  CargoPackage package;
  package.id = string_at(p, "id");
  package.name = string_at(p, "name");
  package.version = string_at(p, "version");
  package.description = string_at(p, "description");
  package.license = string_at(p, "license");
  if (package.license.empty()) {
    if (const std::string file = string_at(p, "license_file"); !file.empty()) package.license = "see " + file;
  }
  package.manifest_dir = parent_dir(string_at(p, "manifest_path"));
  if (const std::string readme = string_at(p, "readme"); !readme.empty()) {
    package.readme = readme.front() == '/' ? readme : package.manifest_dir + "/" + readme;
  }
  package.from_registry = !string_at(p, "source").empty();
  // Bins are held back and appended after the loop so that a lib is first whatever order cargo
  // lists them in. The naming of unnamed edges in read_cargo_metadata looks at targets.front()
  // alone and relies on this.
  std::vector<CrateTarget> bins;
  if (const auto targets = p.find("targets"); targets != p.end() && targets->is_array()) {
    for (const json& t : *targets) {
      const auto kinds = t.find("kind");
      if (kinds == t.end() || !kinds->is_array()) continue;
      bool is_lib = false, is_bin = false;
      // One target can list several kinds, such as "cdylib" and "rlib", and still makes a single
      // CrateTarget. Lib wins if both flags end up set.
      for (const json& k : *kinds) {
        if (!k.is_string()) continue;
        const std::string kind = k.get<std::string>();
        is_lib = is_lib || lib_kind(kind);
        is_bin = is_bin || kind == "bin";
      }
      if (!is_lib && !is_bin) continue;  // tests, examples, benches, build scripts
      CrateTarget target{code_name(string_at(t, "name")), string_at(t, "src_path"), is_lib};
      if (is_lib) {
        package.targets.push_back(std::move(target));
      } else {
        bins.push_back(std::move(target));
      }
    }
  }
  for (CrateTarget& b : bins) package.targets.push_back(std::move(b));
  return package;
}

struct Edge {
  std::string to;  // package id
  std::string name;
  bool normal = false, build = false, dev = false;
};

// An edge wanted in several ways shows the strongest: normal, then build, then dev. An edge with
// no flag set also reads as Dev; it is not followed, but it is listed when its package is kept for
// another reason.
DependencyKind kind_of(const Edge& e) {
  if (e.normal) return DependencyKind::Normal;
  return e.build ? DependencyKind::Build : DependencyKind::Dev;
}

// Edges from the resolved graph, when cargo resolved one.
std::map<std::string, std::vector<Edge>> resolved_edges(const json& resolve) {
  std::map<std::string, std::vector<Edge>> edges;
  const auto nodes = resolve.find("nodes");
  if (nodes == resolve.end() || !nodes->is_array()) return edges;
  for (const json& node : *nodes) {
    std::vector<Edge>& out = edges[string_at(node, "id")];
    const auto deps = node.find("deps");
    if (deps == node.end() || !deps->is_array()) continue;
    for (const json& d : *deps) {
      Edge e{string_at(d, "pkg"), string_at(d, "name")};
      if (const auto kinds = d.find("dep_kinds"); kinds != d.end() && kinds->is_array()) {
        for (const json& k : *kinds) {
          // Cargo writes null as the kind of a normal dependency, which string_at turns into an
          // empty string.
          const std::string kind = k.is_object() ? string_at(k, "kind") : std::string();
          e.normal = e.normal || kind.empty();
          e.build = e.build || kind == "build";
          e.dev = e.dev || kind == "dev";
        }
      } else {
        // With no dep_kinds list nothing tells the kinds apart, so the edge counts as normal and
        // is followed under both Normal and All.
        e.normal = true;
      }
      out.push_back(std::move(e));
    }
  }
  return edges;
}

// Without a resolved graph (the members alone), edges between packages
// named by path in their manifests.
std::map<std::string, std::vector<Edge>> path_edges(const json& packages,
                                                    const std::map<std::string, std::string>& id_of_dir) {
  std::map<std::string, std::vector<Edge>> edges;
  for (const json& p : packages) {
    std::vector<Edge>& out = edges[string_at(p, "id")];
    const auto deps = p.find("dependencies");
    if (deps == p.end() || !deps->is_array()) continue;
    for (const json& d : *deps) {
      // The path has to equal the manifest_dir of a listed package byte for byte; a dependency
      // that matches none gets no edge.
      const auto to = id_of_dir.find(string_at(d, "path"));
      if (to == id_of_dir.end()) continue;
      const std::string kind = string_at(d, "kind");
      // Only a renamed dependency has its name here. For the others it stays empty, and
      // read_cargo_metadata fills it in from the target package.
      Edge e{to->second, code_name(string_at(d, "rename"))};
      // Each manifest entry has one kind, so a package listed as both a normal and a dev
      // dependency yields two edges, not one edge with two flags.
      e.normal = kind.empty();
      e.build = kind == "build";
      e.dev = kind == "dev";
      out.push_back(std::move(e));
    }
  }
  return edges;
}

}  // namespace

CargoGraph read_cargo_metadata(std::string_view text, DependencyScope scope) {
  CargoGraph graph;
  // The false turns exceptions off: bad JSON comes back as a discarded value, tested on the next
  // line.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    graph.error = "cargo metadata did not print JSON";
    return graph;
  }
  const auto packages = doc.find("packages");
  const auto members = doc.find("workspace_members");
  if (packages == doc.end() || !packages->is_array() || members == doc.end() || !members->is_array()) {
    graph.error = "cargo metadata printed no packages or no workspace members";
    return graph;
  }
  graph.workspace_root = string_at(doc, "workspace_root");
  graph.target_directory = string_at(doc, "target_directory");

  std::map<std::string, CargoPackage> by_id;
  std::map<std::string, std::string> id_of_dir;
  for (const json& p : *packages) {
    if (!p.is_object()) continue;
    CargoPackage package = read_package(p);
    // Has to come before the move below, which empties the package's id and folder.
    id_of_dir[package.manifest_dir] = package.id;
    by_id[package.id] = std::move(package);
  }
  const auto resolve = doc.find("resolve");
  // Under --no-deps cargo prints null here, which is not an object, so the edges then come from
  // paths.
  const bool resolved = resolve != doc.end() && resolve->is_object();
  const std::map<std::string, std::vector<Edge>> edges =
      resolved ? resolved_edges(*resolve) : path_edges(*packages, id_of_dir);

  // The members, then whatever they reach through the edges the scope follows.
  std::vector<std::string> kept;
  std::map<std::string, bool> seen;
  for (const json& m : *members) {
    if (!m.is_string()) continue;
    const auto it = by_id.find(m.get<std::string>());
    // Skips an id listed twice and a member that has no package record.
    if (it == by_id.end() || seen[it->first]) continue;
    it->second.member = true;
    seen[it->first] = true;
    kept.push_back(it->first);
  }
  if (scope != DependencyScope::Members) {
    // The list doubles as the queue: ids pushed here are visited later in the same loop. It runs
    // by index because push_back may reallocate and would invalidate iterators. With a to b and b
    // back to a, b is added once and a is already seen, so cycles end.
    for (std::size_t n = 0; n < kept.size(); ++n) {
      const auto out = edges.find(kept[n]);
      if (out == edges.end()) continue;
      for (const Edge& e : out->second) {
        const bool follow = e.normal || (scope == DependencyScope::All && (e.build || e.dev));
        // The by_id test keeps out ids without a record; otherwise by_id[id] below would create
        // blank packages.
        if (!follow || seen[e.to] || by_id.count(e.to) == 0) continue;
        seen[e.to] = true;
        kept.push_back(e.to);
      }
    }
  }
  // Pointers into a std::map stay valid as long as their entries are not erased, so the records
  // can be sorted without moving them.
  std::vector<CargoPackage*> order;
  for (const std::string& id : kept) order.push_back(&by_id[id]);
  std::stable_sort(order.begin(), order.end(), [](const CargoPackage* a, const CargoPackage* b) {
    if (a->member != b->member) return a->member;
    if (a->name != b->name) return a->name < b->name;
    return version_less(a->version, b->version);
  });
  std::map<std::string, std::size_t> index_of;
  // The final move into graph.packages follows this same order, which is what makes these
  // positions valid as indices there.
  for (std::size_t i = 0; i < order.size(); ++i) index_of[order[i]->id] = i;
  for (CargoPackage* p : order) {
    const auto out = edges.find(p->id);
    if (out == edges.end()) continue;
    // Scope plays no part here: an edge is recorded whenever both ends were kept. Two members
    // joined by a dev dependency show it even under Members.
    for (const Edge& e : out->second) {
      const auto to = index_of.find(e.to);
      if (to == index_of.end()) continue;
      std::string name = e.name;
      if (name.empty()) {
        const CargoPackage& target = *order[to->second];
        // A lib target may be named unlike its package: package "foo-bar" with a lib called "baz"
        // is "baz" in code. Without a lib the package name is used, as "foo_bar".
        name = !target.targets.empty() && target.targets.front().is_lib ? target.targets.front().name
                                                                        : code_name(target.name);
      }
      p->dependencies.push_back({to->second, std::move(name), kind_of(e)});
    }
  }
  for (CargoPackage* p : order) graph.packages.push_back(std::move(*p));
  return graph;
}

}  // namespace page
