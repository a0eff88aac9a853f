// The page's view of a crate's docs, as JSON lines, for the scripts that
// hold it against rustdoc (docs_vs_rustdoc.py, links_vs_rustdoc.py):
//   {"kind":"item", file, page, anchor, line, name, item_kind}  each item
//   {"kind":"block", file, first, last, inner, md, html, raw_html}  each doc block, links as written
//   {"kind":"link", file, first, last, inner, dest, href, resolved}  each link the docs asked about
// Usage: page_docs_dump CRATE_DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "page/crate_index.h"
#include "page/docs_html.h"
#include "page/link_resolver.h"
#include "page/page_ids.h"
#include "page/page_template.h"
#include "page/rust_items.h"
#include "page/source_tree.h"
#include "page/block_collector.h"

namespace {

std::string json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test
    // for control bytes below.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      // The escape takes six characters and a NUL, seven of the eight bytes.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A file that cannot be opened gives an empty string and no error.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_docs_dump CRATE_DIR\n";
    return 2;
  }
  const page::SourceTree tree = page::find_sources({argv[1]});
  // Filled in step, one entry per source file: splits[f] is later read beside index.files[f], so
  // both must keep the order of tree.files.
  std::vector<std::string> sources;
  std::vector<page::CollectedBlocks> splits;
  std::vector<page::CrateFile> files;
  for (const page::SourceFile& f : tree.files) {
    sources.push_back(read_all(f.path));
    splits.push_back(page::collect_blocks(sources.back()));
    files.push_back({f.page, f.source_name, {}, {}, page::read_rust_items(sources.back())});
  }
  // All files go into one index under the first crate's name, whichever crate they belong to.
  const std::string crate_name = tree.crates.empty() ? "crate" : tree.crates[0].name;
  const page::CrateIndex index = page::make_crate_index(crate_name, std::move(files));
  const page::CrateLinks links = page::make_crate_links(index);
  std::string out;
  for (std::size_t f = 0; f < index.files.size(); ++f) {
    const page::CrateFile& file = index.files[f];
    for (std::size_t k = 0; k < file.items.items.size(); ++k) {
      const page::RustItem& item = file.items.items[k];
      out += "{\"kind\":\"item\",\"file\":" + json(file.source) + ",\"page\":" + json(file.page) +
             ",\"anchor\":" + json(file.items.anchor(k)) + ",\"line\":" + std::to_string(item.line) +
             ",\"name\":" + json(file.items.name(item)) + ",\"item_kind\":" + json(page::item_kind_label(item.kind)) + "}\n";
    }
    // Each block is rendered twice, without and with link resolving. A set of ids for each
    // rendering, new for every file, keeps the second from meeting the ids the first has taken.
    page::PageIds plain_ids = page::page_ids_with_fixed();
    page::PageIds linked_ids = page::page_ids_with_fixed();
    const page::LinkResolver resolve = [&](std::string_view dest, const page::DocsPlace& place) {
      return page::resolve_doc_link(links, f, dest, place);
    };
    for (std::size_t b = 0; b < splits[f].blocks.size(); ++b) {
      const page::Block& block = splits[f].blocks[b];
      if (block.kind != leafpress::LineKind::Doc) continue;
      std::string_view text = block.text;
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
      std::size_t lines = 0;
      for (const char c : text) lines += c == '\n';
      const page::DocsPlace place{block.first_line, block.first_line + lines, block.module};
      // The fields that block and link records share. It starts with a comma because it follows
      // the "kind" field directly.
      const std::string where = ",\"file\":" + json(file.source) + ",\"first\":" + std::to_string(place.first_line) +
                                ",\"last\":" + std::to_string(place.last_line) +
                                ",\"inner\":" + (place.inner ? "true" : "false");
      std::string html;
      page::DocsOutput plain;
      // With an empty resolver the links stay as written, which is the HTML the block record
      // carries.
      page::append_docs_html(text, place, {}, plain_ids, html, plain);
      out += "{\"kind\":\"block\"" + where + ",\"md\":" + json(text) + ",\"html\":" + json(html) +
             ",\"raw_html\":" + std::to_string(plain.raw_html) + "}\n";
      // The rendering appends, so the first HTML has to be cleared. The second HTML is never
      // printed: this pass runs for the links it collects in linked.
      html.clear();
      page::DocsOutput linked;
      page::append_docs_html(text, place, resolve, linked_ids, html, linked, page::neighbour_docs(splits[f].blocks, b));
      for (const page::DocLink& link : linked.links) {
        out += "{\"kind\":\"link\"" + where + ",\"line\":" + std::to_string(link.line) + ",\"dest\":" + json(link.dest) +
               ",\"href\":" + json(link.href) + ",\"resolved\":" + (link.resolved ? "true" : "false") + "}\n";
      }
    }
  }
  // Records gather in memory and go out in one write at the end, so a run that stops early prints
  // none.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
