#include "page/page_template.h"

#include <algorithm>
#include <unordered_map>

#include "common/unicode.h"
#include "page/assets.h"
#include "page/docs_html.h"
#include "page/escape.h"
#include "page/code_column.h"
#include "page/page_ids.h"

namespace page {
namespace {

using leafpress::LineKind;


// The last line counts without a newline after it: "a\nb" is 2, and so is "a\n", while empty text
// is 0. render_page therefore counts on text with its trailing white space trimmed.
std::size_t count_lines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.empty() ? 0 : 1);
}

// A section of the page: a doc block and the code after it, or either alone;
// `next` is the block after it.
struct SectionBlocks {
  const Block* docs = nullptr;
  const Block* code = nullptr;
  std::size_t next = 0;
};

SectionBlocks section_at(const std::vector<Block>& blocks, std::size_t i) {
  SectionBlocks section;
  if (blocks[i].kind == LineKind::Doc) section.docs = &blocks[i];
  else section.code = &blocks[i];
  if (section.docs != nullptr && i + 1 < blocks.size() && blocks[i + 1].kind == LineKind::Code) section.code = &blocks[++i];
  section.next = i + 1;
  return section;
}

std::size_t code_line_count(const SectionBlocks& section) {
  return section.code == nullptr ? 0 : count_lines(common::trim_trailing_white_space(section.code->text));
}

std::size_t doc_line_count(const SectionBlocks& section) {
  return section.docs == nullptr ? 0 : static_cast<std::size_t>(std::count(section.docs->text.begin(), section.docs->text.end(), '\n'));
}

// Sections go in chunks that the browser lays out only near the view
// (content-visibility): a long page then loads and scrolls without long
// pauses. A chunk closes after this many sections or lines.
constexpr std::size_t chunk_sections = 50, chunk_lines = 400;

// A chunk: the block its first section starts at, and its height guessed
// from its lines, for the browser to hold in its place until the chunk is
// laid out, so that the page is about as long from the start as it will be.
struct Chunk {
  std::size_t first_block = 0;
  std::size_t height = 0;  // px, docs beside the code
};

std::vector<Chunk> plan_chunks(const std::vector<Block>& blocks) {
  // In tenths of a pixel: a code line is 1.45 x 14 px; a doc line of the
  // source, wrapped and with its paragraph's margins, about 25 px; a
  // section's padding and border, 17 px.
  constexpr std::size_t code_line = 203, doc_line = 250, padding = 170;
  std::vector<Chunk> chunks;
  std::size_t sections = 0, lines = 0;
  for (std::size_t i = 0; i < blocks.size();) {
    const SectionBlocks section = section_at(blocks, i);
    if (chunks.empty() || sections == chunk_sections || lines >= chunk_lines) {
      chunks.push_back({i, 0});
      sections = lines = 0;
    }
    const std::size_t code = code_line_count(section), docs = doc_line_count(section);
    ++sections;
    lines += code + docs + 1;
    chunks.back().height += (std::max(code * code_line, docs * doc_line) + padding) / 10;
    i = section.next;
  }
  if (chunks.empty()) chunks.push_back({0, 0});
  return chunks;
}

// The item list: each item under the item it belongs to (a method under
// its impl, a field under its struct, an item of an inline module under
// the module), and an impl of a type of the same module under that type.
void append_item_list(const FileItems& items, const std::vector<std::string>& ids, std::string& out) {
  const std::size_t n = items.items.size();
  std::vector<std::size_t> shown_parent(n, no_parent);
  std::unordered_map<std::string, std::size_t> types;  // "module::Name" of the file's types
  for (std::size_t i = 0; i < n; ++i) {
    const RustItem& item = items.items[i];
    shown_parent[i] = item.parent;
    const bool type = item.kind == ItemKind::Struct || item.kind == ItemKind::Enum ||
                      item.kind == ItemKind::Union || item.kind == ItemKind::Trait;
    if (type) types.emplace(std::string(items.module(item)) + "::" + std::string(items.name(item)), i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const RustItem& item = items.items[i];
    if (item.kind != ItemKind::Impl) continue;
    const auto type = types.find(std::string(items.module(item)) + "::" + std::string(items.self_type(i)));
    if (type != types.end() && items.items[type->second].parent == item.parent) shown_parent[i] = type->second;
  }
  // Children in source order; an impl may come before its type, so the
  // list is built from the whole table, not on the way.
  std::vector<std::vector<std::size_t>> children(n + 1);
  for (std::size_t i = 0; i < n; ++i) children[shown_parent[i] == no_parent ? n : shown_parent[i]].push_back(i);


  out += "<details id=\"items\"";
  if (n <= 40) out += " open";
  out += "><summary>Items (";
  out += std::to_string(n);
  out += ")</summary><ul>";
  // Depth first without recursion: a file can nest modules deeply.
  std::vector<std::pair<std::size_t, std::size_t>> stack = {{n, 0}};  // node, next child
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == children[node].size()) {
      stack.pop_back();
      if (!stack.empty()) out += "</ul></li>";
      continue;
    }
    const std::size_t child = children[node][next++];
    const RustItem& item = items.items[child];
    out += "<li><a href=\"#";
    out += ids[child];
    out += "\"><span class=\"kind\">";
    out += item_kind_label(item.kind);
    out += "</span> ";
    append_escaped(items.name(item), out);
    out += "</a>";
    if (children[child].empty()) {
      out += "</li>";
    } else {
      out += "<ul>";
      stack.emplace_back(child, 0);
    }
  }
  out += "</ul></details>";
}

// Code between doc blocks that only holds attributes: the docs on both
// sides belong to the one item.
bool only_attributes(std::string_view code) {
  std::size_t at = 0;
  while (at < code.size()) {
    const std::size_t nl = code.find('\n', at);
    std::string_view line = code.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? code.size() : nl + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Blank lines pass, so empty code counts as attributes only; every other line must itself
    // begin with `#[`.
    if (!line.empty() && !line.starts_with("#[")) return false;
  }
  return true;
}

}  // namespace

void append_head(std::string_view title, const PageAssets& assets, std::string& out) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // The policy admits the inline stylesheet by its hash, so the bytes hashed here and those
  // written into the style element below must be the same; a browser drops the styles if they
  // differ by even a newline.
  if (assets.inline_assets) {
    out += "default-src 'none'; style-src '";
    out += csp_hash(assets.stylesheet);
    out += "'; img-src 'self'; base-uri 'none'; form-action 'none'";
  } else {
    out += assets.search ? site_policy_with_search : site_policy;
  }
  out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
  append_escaped(title, out);
  out += "</title>\n";
  if (assets.inline_assets) {
    out += "<style>";
    out += assets.stylesheet;
    out += "</style>\n";
  } else {
    out += "<link rel=\"stylesheet\" href=\"";
    append_escaped(assets.prefix, out);
    out += stylesheet_name;
    out += "\">\n";
    if (assets.search) {
      out += "<script defer src=\"";
      append_escaped(assets.prefix, out);
      out += search_script_name;
      out += "\"></script>\n";
    }
  }
  out += "</head>\n";
}

void append_page_label(std::string_view site_href, std::string_view site, std::string_view file, std::string& out) {
  if (!site_href.empty()) {
    out += "<a class=\"site\" href=\"";
    append_escaped(site_href, out);
    out += "\">";
    append_escaped(site, out);
    out += "</a>";
  } else {
    out += "<span class=\"site\">";
    append_escaped(site, out);
    out += "</span>";
  }
  out += "<span class=\"file\">";
  append_escaped(file, out);
  out += "</span>";
}

// Collects the other doc blocks of the same item, those after `at` first and then those before it,
// nearest first, so the text is not in source order. With docs at 0, 2 and 4 and attributes at 1
// and 3, a call for 2 gives block 4, then block 0. The j >= 2 test comes first to keep the
// unsigned index from wrapping.
std::string neighbour_docs(const std::vector<Block>& blocks, std::size_t at) {
  std::string text;
  for (std::size_t j = at + 1; j + 1 < blocks.size() && blocks[j].kind == LineKind::Code &&
                               only_attributes(blocks[j].text) && blocks[j + 1].kind == LineKind::Doc;
       j += 2) {
    text += blocks[j + 1].text;
  }
  for (std::size_t j = at; j >= 2 && blocks[j - 1].kind == LineKind::Code && only_attributes(blocks[j - 1].text) &&
                           blocks[j - 2].kind == LineKind::Doc;
       j -= 2) {
    text += blocks[j - 2].text;
  }
  return text;
}


void append_page_head(std::string_view title, const PageAssets& assets, std::string& out) {
  append_head(title, assets, out);
}

void append_search_box(const PageAssets& assets, std::string& out) {
  if (!assets.search) return;
  out += "<input id=\"search\" type=\"search\" hidden placeholder=\"Search the site (/ or s)\" "
         "autocomplete=\"off\" spellcheck=\"false\" aria-label=\"Search every item of the site\" "
         "aria-controls=\"search-results\" data-prefix=\"";
  append_escaped(assets.prefix, out);
  out += "\"><ul id=\"search-results\" role=\"listbox\" hidden></ul>";
}

void render_page(const std::vector<Block>& blocks, const PageInfo& info, const PageAssets& assets,
                 std::string& out, std::string& summary, const PageFlush* flush) {
  PageIds ids = page_ids_with_fixed();
  static const FileItems no_items;
  static const std::vector<CodeToken> no_tokens;
  const FileItems& items = info.code.items != nullptr ? *info.code.items : no_items;
  // Item anchors are unique in the file and spelled so that nothing else on
  // the page is spelled like them (a "."), so they are taken first, as they are.
  std::vector<std::string> item_ids(items.items.size());
  for (std::size_t k = 0; k < items.items.size(); ++k) item_ids[k] = unique_id(ids, items.anchor(k));

  // The code column reads the file's lines; without the file (a caller that
  // has only blocks) each block's own text stands in.
  const std::vector<std::uint32_t> starts = line_starts(info.code.source);
  const NameLinker* linker = info.code.link_name ? &info.code.link_name : nullptr;
  // The box and label that show hidden doc-test lines stand in the head. A
  // page that goes out before its docs are written finds out then, from
  // its doc blocks read as the docs will read them, whether it has any.
  std::size_t box_at = 0, label_at = 0;
  bool head_settled = false;
  DocsOutput docs_out;
  const auto settle_head = [&](std::string& out_now, bool docs_written) {
    if (head_settled) return;
    head_settled = true;
    bool hidden = docs_out.hidden_lines;
    for (std::size_t b = 0; !docs_written && !hidden && b < blocks.size(); ++b) {
      hidden = blocks[b].kind == LineKind::Doc && has_hidden_lines(common::trim_trailing_white_space(blocks[b].text));
    }
    if (!hidden) return;
    out_now.insert(label_at, "<label class=\"show-hidden\" for=\"show-hidden\">Show hidden lines</label>");
    out_now.insert(box_at, "<input type=\"checkbox\" id=\"show-hidden\">");
  };
  const PageFlush piece_out = [&](std::string& text) {
    settle_head(text, false);
    (*flush)(text);
  };
  const PageFlush* page_flush = flush != nullptr ? &piece_out : nullptr;
  CodeLines file_lines{info.code.source, &starts,
                       info.code.token_feed != nullptr ? &info.code.token_feed->window
                       : info.code.tokens != nullptr   ? info.code.tokens
                                                       : &no_tokens,
                       linker, 0, 0, page_flush, info.code.token_feed};

  std::size_t source_size = 0;
  for (const Block& block : blocks) source_size += block.text.size();
  // Everything above the sections is known before them (the item list
  // comes from the items), so the sections go straight after it: the page
  // is never held twice.
  const std::string title = info.source_name + " - " + info.site_title;
  const std::size_t whole = 4 * source_size + assets.stylesheet.size() + 96 * items.items.size() +
                            128 * info.menu.size() + 4096;
  out.reserve(out.size() + (flush != nullptr ? std::min(whole, 2 * page_piece) : whole));
  append_head(title, assets, out);
  out += "<body>\n";
  // Rustdoc's hidden doc-test lines are shown by a checkbox, through the
  // stylesheet alone: the box stands before <main> so that a sibling
  // selector reaches the lines (a :has() over the whole page would be
  // matched again as every part of a large page is laid out). It is offered
  // only on a page that has such lines, which is known once the docs are
  // written: the box and its label go in then, at these two places.
  box_at = out.size();
  out += "<header class=\"page-header\" id=\"top\">";
  append_page_label(info.index_href, info.site_title, info.source_name, out);
  label_at = out.size();
  append_search_box(assets, out);
  out += "</header>\n<nav class=\"menus\" aria-label=\"Files and items\">";
  if (!info.menu.empty()) {
    out += "<details id=\"files\"><summary>Files</summary><ul>";
    for (const MenuEntry& entry : info.menu) {
      out += entry.current ? "<li class=\"current\"><a href=\"" : "<li><a href=\"";
      append_escaped(entry.href, out);
      out += "\">";
      append_escaped(entry.label, out);
      out += "</a></li>";
    }
    if (info.menu_more > 0) {
      out += "<li><a href=\"";
      append_escaped(info.index_href, out);
      out += "\">&#8230; ";
      out += std::to_string(info.menu_more);
      out += " more in the index</a></li>";
    }
    out += "</ul></details>";
  }
  append_item_list(items, item_ids, out);
  out += "</nav>\n<main id=\"main\">\n";
  std::string& body = out;
  std::size_t section = 0;
  std::size_t next_item = 0;
  bool summary_found = false;
  std::vector<std::pair<std::size_t, std::string>> code_anchors;
  constexpr std::size_t no_fact = static_cast<std::size_t>(-1);
  const auto add_fact = [&](std::size_t k) {
    if (info.item_facts == nullptr) return no_fact;
    const RustItem& item = items.items[k];
    std::string scope(items.module(item));
    if (item.parent != no_parent) {
      const RustItem& holder = items.items[item.parent];
      const std::string_view type = holder.kind == ItemKind::Impl ? items.self_type(item.parent) : items.name(holder);
      if (holder.kind != ItemKind::Module && !type.empty()) {
        if (!scope.empty()) scope += "::";
        scope += type;
      }
    }
    info.item_facts->push_back(
        {std::string(item_kind_label(item.kind)), std::string(items.name(item)), item_ids[k], {}, std::move(scope)});
    return info.item_facts->size() - 1;
  };

  if (!info.code.note.empty()) {
    body += "<p class=\"code-note\">";
    append_escaped(info.code.note, body);
    body += "</p>\n";
  }
  const std::vector<Chunk> chunks = plan_chunks(blocks);
  const auto open_chunk = [&](const Chunk& chunk) {
    body += "<div class=\"chunk\" data-height=\"";
    body += std::to_string(chunk.height);
    body += "\">\n";
  };
  open_chunk(chunks[0]);
  std::size_t next_chunk = 1;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (next_chunk < chunks.size() && chunks[next_chunk].first_block == i) {
      body += "</div>\n";
      open_chunk(chunks[next_chunk++]);
    }
    const SectionBlocks blocks_here = section_at(blocks, i);
    const Block* docs = blocks_here.docs;
    const Block* code = blocks_here.code;
    i = blocks_here.next - 1;
    ++section;

    const std::string_view code_text =
        code == nullptr ? std::string_view() : common::trim_trailing_white_space(code->text);
    const std::size_t code_lines = count_lines(code_text);

    // The section's items: those named on its lines, up to where the next section starts.
    const std::size_t next_first =
        i + 1 < blocks.size() ? blocks[i + 1].first_line : static_cast<std::size_t>(-1);
    const std::size_t first_item = next_item;
    while (next_item < items.items.size() && items.items[next_item].line < next_first) ++next_item;

    const std::string section_id =
        first_item < next_item ? item_ids[first_item] : unique_id(ids, "section-" + std::to_string(section));
    body += "<section class=\"row\" id=\"";
    body += section_id;
    body += "\">\n<div class=\"doc-column\"><a class=\"permalink\" href=\"#";
    body += section_id;
    body += "\" title=\"Link to this section\" aria-label=\"Link to this section\">&#167;</a>";
    // The first item's fact gets the docs' first sentence.
    const std::size_t section_fact = first_item < next_item ? add_fact(first_item) : no_fact;
    // The other items: at their line in the code, or, named outside it, here.
    code_anchors.clear();
    for (std::size_t k = first_item + 1; k < next_item; ++k) {
      add_fact(k);
      const std::size_t line = items.items[k].line;
      if (code != nullptr && line >= code->first_line && line < code->first_line + code_lines) {
        code_anchors.emplace_back(line, item_ids[k]);
      } else {
        body += "<span class=\"item-anchor\" id=\"";
        body += item_ids[k];
        body += "\"></span>";
      }
    }
    // By line, as the code column reads them: items a macro's body gives may
    // come out of order.
    std::stable_sort(code_anchors.begin(), code_anchors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (docs != nullptr) {
      body += "<div class=\"";
      body += docs->module ? "docs module" : "docs";
      body += "\">";
      const std::string_view text = common::trim_trailing_white_space(docs->text);
      const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      const DocsPlace place{docs->first_line, docs->first_line + lines, docs->module};
      docs_out.links.clear();
      docs_out.first_sentence.clear();
      const std::string neighbours = neighbour_docs(blocks, static_cast<std::size_t>(docs - blocks.data()));
      append_docs_html(text, place, info.resolve_link, ids, body, docs_out, neighbours);
      // The docs above a section describe its first item, unless they are the module's.
      if (!docs->module && section_fact != no_fact) (*info.item_facts)[section_fact].summary = docs_out.first_sentence;
      if (docs->module && !summary_found) {
        summary = std::move(docs_out.first_sentence);
        summary_found = !summary.empty();
      }
      if (info.links != nullptr) {
        for (DocLink& link : docs_out.links) info.links->push_back(std::move(link));
      }
      body += "</div>";
    }
    body += "</div>\n<div class=\"code-column\">";
    if (code != nullptr && code_lines == 0) {
      body += "<pre class=\"code\"></pre>";
    } else if (code != nullptr) {
      const std::size_t last_line_start = code_text.rfind('\n');
      const std::size_t last_length =
          code_text.size() - (last_line_start == std::string_view::npos ? 0 : last_line_start + 1);
      const std::size_t last = code->first_line + code_lines - 1;
      if (!info.code.source.empty()) {
        append_code_lines(file_lines, code->first_line, last, last_length, code_anchors, body);
      } else {
        const std::vector<std::uint32_t> own_starts = line_starts(code_text);
        CodeLines own{code_text, &own_starts, &no_tokens, nullptr, 0, code->first_line - 1};
        append_code_lines(own, code->first_line, last, last_length, code_anchors, body);
      }
    }
    body += "</div>\n</section>\n";
    if (page_flush != nullptr && body.size() >= page_piece) (*page_flush)(body);
  }
  body += "</div>\n";

  body += "</main>\n</body>\n</html>\n";
  settle_head(out, true);
}

void render_index(const std::vector<IndexEntry>& entries, std::string_view title, std::string& out) {
  PageAssets assets;
  append_head(title, assets, out);
  out += "<body class=\"index\">\n<header class=\"page-header\" id=\"top\">";
  append_page_label("", title, std::to_string(entries.size()) + (entries.size() == 1 ? " file" : " files"), out);
  out += "</header>\n<main id=\"main\">\n";
  std::string_view crate;
  // Needed beside crate, which starts out empty: a first crate with an empty name would otherwise
  // get no heading and no list.
  bool open = false;
  PageIds ids = page_ids_with_fixed();
  for (const IndexEntry& entry : entries) {
    // Groups are runs of entries, not sorted here: a crate that comes back after another gets a
    // second heading, whose id unique_id makes different.
    if (!open || entry.crate != crate) {
      if (open) out += "</ul>\n";
      out += "<h2 id=\"";
      out += unique_id(ids, "crate." + slug(entry.crate));
      out += "\">";
      append_escaped(entry.crate, out);
      out += "</h2>\n<ul>\n";
      crate = entry.crate;
      open = true;
    }
    out += "<li><a href=\"";
    append_escaped(entry.href, out);
    out += "\">";
    append_escaped(entry.label, out);
    out += "</a>";
    if (!entry.summary.empty()) {
      out += "<span class=\"summary\">";
      // Written as it stands, unlike the label, so it must already be HTML.
      out += entry.summary;
      out += "</span>";
    }
    out += "</li>\n";
  }
  if (open) out += "</ul>\n";
  out += "</main>\n</body>\n</html>\n";
}

}  // namespace page
