// A crate's table of links written and read back: links into the crate made
// through the read table land where those made through the crate's own
// index do, and a text that is not a table of this format is refused.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "page/crate_table.h"
#include "page/definitions.h"
#include "page/extern_links.h"
#include "page/link_resolver.h"

namespace {

using namespace page;

// A library whose root re-exports from a module file and a private module,
// with a binary beside it that the table leaves out.
CrateIndex sample_crate() {
  std::vector<CrateFile> files;
  // The page path follows from the source: src/lib.rs becomes gamma-1.0.0/src/lib.rs.html. Target
  // and module stay empty here; root_of relies on make_crate_index to fill them in.
  auto add = [&](std::string source, std::string_view text) {
    files.push_back({"gamma-1.0.0/" + source + ".html", source, {}, {}, read_rust_items(text)});
  };
  add("src/lib.rs",
      "//! Gamma.\npub mod shapes;\nmod hidden { pub fn secret() {} }\npub use shapes::Circle as Round;\n"
      "pub use hidden::secret;\n#[macro_export]\nmacro_rules! ring { () => {} }\n"
      "pub trait Area { fn area(&self) -> f64; fn twice(&self) -> f64 { 2.0 } }\n");
  add("src/shapes.rs",
      "pub struct Circle { pub radius: f64 }\nimpl Circle { pub fn new() -> Self { Circle { radius: 1.0 } } }\n"
      "pub enum Kind { Round, Flat }\npub const PI: f64 = 3.14;\n");
  add("src/main.rs", "fn main() {}\n");
  return make_crate_index("gamma", std::move(files));
}

// Looked up afresh in each index, since leaving out the binary may shift the positions of the
// files. Without a root the result is files.size(), one past the last file, so it must not be used
// as a subscript.
std::size_t root_of(const CrateIndex& index) {
  for (std::size_t f = 0; f < index.files.size(); ++f)
    if (index.files[f].target == "lib" && index.files[f].module.empty()) return f;
  return index.files.size();
}

TEST(CrateTable, LinksThroughTheReadTableLandWhereTheIndexPutsThem) {
  const CrateIndex index = sample_crate();
  const std::string text = crate_table_json({"gamma", "1.0.0"}, index);
  const CrateTable table = read_crate_table(text);
  ASSERT_EQ(table.error, "");
  EXPECT_EQ(table.header.package, "gamma");
  EXPECT_EQ(table.header.version, "1.0.0");
  ASSERT_EQ(table.index.files.size(), 2u) << "the binary's file is not in the table";
  // Written again from what was read, the same text.
  EXPECT_EQ(crate_table_json(table.header, table.index), text);

  const CrateLinks own_links = make_crate_links(index), read_links = make_crate_links(table.index);
  CrateNames own_names, read_names;
  for (std::size_t f = 0; f < index.files.size(); ++f) add_defined_names(own_names, f, index.files[f].items);
  for (std::size_t f = 0; f < table.index.files.size(); ++f) {
    add_defined_names(read_names, f, table.index.files[f].items);
  }
  size_defined_names_exactly(own_names);
  size_defined_names_exactly(read_names);
  // ExternCrate holds the addresses of the links and names, so those objects have to outlive both
  // vectors. The two entries differ only in where links, names and root come from.
  const std::vector<ExternCrate> own{{"gamma", &own_links, root_of(index), "gamma-1.0.0/index.html", &own_names}};
  const std::vector<ExternCrate> read{
      {"gamma", &read_links, root_of(table.index), "gamma-1.0.0/index.html", &read_names}};
  const std::string from = "delta-0.1.0/src/lib.rs.html";
  std::size_t resolved = 0;
  // gamma::nothing, gamma::hidden::secret and gamma::main are compared as well: the read table has
  // to agree with the index on what it does not resolve, too.
  for (const std::string dest :
       {"gamma", "gamma::Round", "gamma::secret", "gamma::shapes::Circle", "gamma::shapes::Circle::new",
        "gamma::shapes::Circle::radius", "gamma::shapes::Kind::Flat", "gamma::shapes::PI", "gamma::ring!",
        "gamma::Area::twice", "struct@gamma::Round", "gamma::hidden::secret", "gamma::nothing", "gamma::main"}) {
    const auto a = resolve_extern_link(dest, DocsPlace{}, from, own);
    const auto b = resolve_extern_link(dest, DocsPlace{}, from, read);
    // Stops the test on a mismatch, because b is dereferenced below once a is known to have a
    // value.
    ASSERT_EQ(a.has_value(), b.has_value()) << dest;
    if (!a) continue;
    EXPECT_EQ(a->outcome, b->outcome) << dest;
    EXPECT_EQ(a->href, b->href) << dest;
    resolved += a->outcome == LinkOutcome::Resolved ? 1 : 0;
  }
  // Two sides that both fail would compare equal, so at least 8 of the 14 destinations have to
  // resolve.
  EXPECT_GE(resolved, 8u) << "the sample exercises resolved links";
  // Pins one answer to a literal, as the loop only shows that both sides agree. The link for Round
  // goes to Circle, where it is defined; the page it starts from lies two directories deep, hence
  // ../../.
  EXPECT_EQ(resolve_extern_link("gamma::Round", DocsPlace{}, from, read)->href,
            "../../gamma-1.0.0/src/shapes.rs.html#struct.Circle");

  // Names in code: the same definitions, on the same pages.
  const FileItems uses;
  // The inner lambda keeps a reference to the index, so index and table must outlive the linkers
  // built from it.
  auto page_of = [](const CrateIndex& i) {
    return [&i](std::size_t f) { return "../../" + i.files[f].page; };
  };
  const NameLinker own_code = extern_name_linker(NameLinker(), own, uses, page_of(index));
  const NameLinker read_code = extern_name_linker(NameLinker(), read, uses, page_of(table.index));
  struct Name {
    NameKind kind;
    std::string name, path;
  };
  for (const Name& n : {Name{NameKind::Type, "Circle", "gamma::shapes"}, Name{NameKind::Macro, "ring", "gamma"},
                        Name{NameKind::Value, "PI", "gamma::shapes"}, Name{NameKind::Type, "Area", "gamma"}}) {
    std::string a, b;
    EXPECT_TRUE(own_code(n.kind, n.name, n.path, a)) << n.name;
    EXPECT_TRUE(read_code(n.kind, n.name, n.path, b)) << n.name;
    EXPECT_EQ(a, b) << n.name;
  }
}

// The table as a whole document of the JSON library writes it: the text
// the streamed table must match to the byte.
std::string table_as_document(const CrateTableHeader& header, const CrateIndex& index) {
  using nlohmann::json;
  // In ItemKind's order.
  static const char* const kinds[] = {"fn", "method", "tymethod", "struct", "field", "enum", "variant", "union",
                                      "trait", "impl", "const", "assocconst", "static", "type", "assoctype",
                                      "mod", "macro"};
  // The library's default object sorts its keys, so the order of the braces below has no effect on
  // the text. An item comes out as anchor, kind, line, module and so on, and the streaming writer
  // has to emit that same order.
  json files = json::array();
  for (const CrateFile& f : index.files) {
    if (f.target != "lib") continue;
    json items = json::array();
    const FileItems& table = f.items;
    for (std::size_t k = 0; k < table.items.size(); ++k) {
      const RustItem& it = table.items[k];
      json item = {{"kind", kinds[static_cast<int>(it.kind)]}, {"name", std::string(table.name(it))},
                   {"module", std::string(table.module(it))}, {"line", it.line}, {"anchor", table.anchor(k)},
                   {"self_type", std::string(table.self_type(k))}, {"trait", std::string(table.trait_name(k))},
                   {"public", it.is_public}, {"provided", it.provided}};
      // A top-level item has no parent key at all, rather than a null or a marker number. Where
      // present, the number is a position in the same file's items.
      if (it.parent != no_parent) item["parent"] = it.parent;
      items.push_back(std::move(item));
    }
    json uses = json::array();
    for (const UseName& u : table.uses) {
      uses.push_back({{"module", std::string(table.module(u))}, {"path", std::string(table.path(u))},
                      {"name", std::string(table.name(u))}, {"glob", u.glob}, {"line", u.line}});
    }
    files.push_back({{"page", f.page}, {"source", f.source}, {"module", f.module},
                     {"items", std::move(items)}, {"uses", std::move(uses)}});
  }
  const json table = {{"format", crate_table_format}, {"tool", "cargo-leafpress"}, {"package", header.package},
                      {"version", header.version},    {"name", index.name},        {"files", std::move(files)}};
  // Compact, with non-ASCII text left as UTF-8. The replace handler puts U+FFFD in place of
  // invalid bytes, where the default handler would throw on the odd texts below.
  return table.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Texts with every escape, UTF-8 and not, and a table large enough to go
// out in pieces: the streamed file is the library's document to the byte.
TEST(CrateTable, TheStreamedTableIsTheDocumentTheJsonLibraryWrites) {
  CrateIndex index = sample_crate();
  const std::string odd[] = {"quote \" and \\ slash /", "\b\f\n\r\t\x01\x1f\x7f", "caf\xc3\xa9 \xe2\x80\xa8",
                             "not \xff UTF-8 \xc3", ""};
  for (CrateFile& f : index.files) {
    FileItems& table = f.items;
    table.type_facts.clear();
    table.given_anchors.clear();
    // A different shift for each field spreads the texts: item 0 gets odd[0] as its name, odd[2]
    // and odd[1] as type facts and odd[3] as its anchor, item 4 gets odd[4], odd[1], odd[0] and
    // odd[2]. Over five items in a row each field meets each text.
    for (std::uint32_t i = 0; i < table.items.size(); ++i) {
      table.items[i].name = table.add_text(odd[i % 5]);
      table.add_type_facts(i, odd[(i + 2) % 5], odd[(i + 1) % 5]);
      table.given_anchors.emplace_back(i, table.add_text(odd[(i + 3) % 5]));
    }
    for (std::size_t u = 0; u < table.uses.size(); ++u) table.uses[u].path = table.add_text(odd[u % 5]);
  }
  index.files[0].module = odd[1];
  std::string many;
  for (int n = 0; n < 3000; ++n) many += "/// Number " + std::to_string(n) + ".\npub fn f" + std::to_string(n) + "() {}\n";
  // Added after make_crate_index has run, so target and module are spelled out; with a target
  // other than lib the table would leave the file out.
  index.files.push_back({"gamma-1.0.0/src/many.rs.html", "src/many.rs", "lib", "many", read_rust_items(many)});
  const CrateTableHeader header{"gamma \"odd\"", "1.0.0\x02"};
  const std::string expected = table_as_document(header, index);
  ASSERT_GT(expected.size(), 200'000u);
  EXPECT_EQ(crate_table_json(header, index), expected);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TextSink sink{fileno(file), {}, 0};
  write_crate_table(header, index, sink);
  EXPECT_EQ(finish(sink), 0);
  // One byte more than expected, so that a file that is too long shows: fread then returns
  // expected.size() + 1 and the comparison fails. A short file shows too, since the string is cut
  // to the count read.
  std::string written(expected.size() + 1, '\0');
  // The descriptor and the FILE share one offset, which stands at the end after the write.
  std::rewind(file);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, expected);
}

// Anchors are made again from a read item; one that the table gives
// otherwise (a table of an earlier run) is the one its links lead to, and
// is written again as read.
TEST(CrateTable, AnAnchorTheTableGivesIsKept) {
  std::string text = crate_table_json({"gamma", "1.0.0"}, sample_crate());
  const std::string made = "\"anchor\":\"struct.Circle\"";
  // The closing quote in the search text keeps longer anchors that begin with struct.Circle from
  // matching.
  const std::size_t at = text.find(made);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, made.size(), "\"anchor\":\"struct.Circle-old\"");
  const CrateTable table = read_crate_table(text);
  ASSERT_EQ(table.error, "");
  EXPECT_EQ(crate_table_json(table.header, table.index), text);
  const CrateLinks links = make_crate_links(table.index);
  const std::vector<ExternCrate> crates{{"gamma", &links, root_of(table.index), "gamma-1.0.0/index.html", nullptr}};
  EXPECT_EQ(resolve_extern_link("gamma::Round", DocsPlace{}, "delta-0.1.0/src/lib.rs.html", crates)->href,
            "../../gamma-1.0.0/src/shapes.rs.html#struct.Circle-old");
  // PI's anchor was not altered, so keeping the given one for Circle must leave this link as it
  // was.
  EXPECT_EQ(resolve_extern_link("gamma::shapes::PI", DocsPlace{}, "delta-0.1.0/src/lib.rs.html", crates)->href,
            "../../gamma-1.0.0/src/shapes.rs.html#constant.PI");
}

TEST(CrateTable, TextsThatAreNotATableOfThisFormatAreRefused) {
  const std::string good = crate_table_json({"gamma", "1.0.0"}, sample_crate());
  // Changes the first match only. A text that does not occur fails the test instead of passing
  // unnoticed, and returning early avoids a replace at npos, which would throw.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    std::string name, text, error;
  };
  const Case cases[] = {
      {"empty", "", "not a table of links (not a JSON object)"},
      {"cut short", good.substr(0, good.size() / 2), "not a table of links (not a JSON object)"},
      {"an array", "[]", "not a table of links (not a JSON object)"},
      {"another tool's", replaced("\"tool\":\"cargo-leafpress\"", "\"tool\":\"other\""),
       "not a table cargo-leafpress wrote"},
      {"a later format", replaced("\"format\":1", "\"format\":2"),
       "a table of another format (2, this program reads 1)"},
      {"no format", replaced("\"format\":1,", ""), "a table of another format (none, this program reads 1)"},
      {"no version", replaced("\"version\":\"1.0.0\"", "\"versions\":\"1.0.0\""),
       "a table without its package, version or name"},
      {"an unknown kind", replaced("\"kind\":\"struct\"", "\"kind\":\"blob\""),
       "gamma-1.0.0/src/shapes.rs.html: an item that is not one"},
      {"a parent after its child", replaced("\"parent\":0", "\"parent\":99"),
       "gamma-1.0.0/src/shapes.rs.html: an item whose parent is not before it"},
      {"a negative line", replaced("\"line\":1", "\"line\":-1"),
       "gamma-1.0.0/src/shapes.rs.html: an item that is not one"},
      {"a use without its path", replaced("\"path\":", "\"way\":"), "gamma-1.0.0/src/lib.rs.html: a use that is not one"},
  };
  for (const Case& c : cases) {
    const CrateTable table = read_crate_table(c.text);
    EXPECT_EQ(table.error, c.error) << c.name;
    // A bad item in one file still leaves no header and no files behind: a refused table is empty
    // as a whole, not half filled.
    EXPECT_TRUE(table.index.files.empty() && table.header.package.empty()) << c.name;
  }
}

}  // namespace
