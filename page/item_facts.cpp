/*
 * Turns a page's item facts into one delimited string and back. Packing writes the five fields in
 * a fixed order and unpacking reads them in that same order, so the two loops must change
 * together.
 */
#include "page/item_facts.h"

namespace page {
namespace {

void append_field(std::string_view text, std::string& out) {
  for (const char c : text) out += c == '\t' || c == '\n' ? ' ' : c;
}

std::string_view next_field(std::string_view& line) {
  const std::size_t tab = line.find('\t');
  const std::string_view field = line.substr(0, tab);
  // Once no tab is left the line becomes empty, so further calls yield empty fields: "fn\tnew"
  // gives kind "fn", name "new" and three empty fields.
  line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  return field;
}

}  // namespace

std::string pack_item_facts(const std::vector<PageItemFact>& facts) {
  std::string out;
  for (const PageItemFact& f : facts) {
    append_field(f.kind, out);
    out += '\t';
    append_field(f.name, out);
    out += '\t';
    append_field(f.anchor, out);
    out += '\t';
    append_field(f.summary, out);
    out += '\t';
    append_field(f.scope, out);
    out += '\n';
  }
  out.shrink_to_fit();
  return out;
}

std::vector<PageItemFact> unpack_item_facts(std::string_view packed) {
  std::vector<PageItemFact> facts;
  while (!packed.empty()) {
    const std::size_t nl = packed.find('\n');
    std::string_view line = packed.substr(0, nl);
    packed = nl == std::string_view::npos ? std::string_view() : packed.substr(nl + 1);
    PageItemFact f;
    f.kind = next_field(line);
    f.name = next_field(line);
    f.anchor = next_field(line);
    f.summary = next_field(line);
    f.scope = next_field(line);
    facts.push_back(std::move(f));
  }
  return facts;
}

}  // namespace page
