#include "page/page_template.h"

#include <algorithm>

#include "common/unicode.h"
#include "page/assets.h"
#include "page/docs_html.h"
#include "page/escape.h"
#include "page/items.h"
#include "page/page_ids.h"

namespace page {
namespace {

using leafpress::LineKind;

// Long code is cut into pieces that the page colours one at a time. A piece
// ends before a line that starts in the first column after a blank line, the
// likeliest place for the highlighter to be at the top level, once it has
// this many lines; failing that, at twice as many, or at any line once it
// holds this many bytes (long lines).
constexpr std::size_t piece_lines = 150;
constexpr std::size_t piece_bytes = 16384;

void append_code(std::string_view code, std::string& out) {
  out += "<pre class=\"code\">";
  if (!code.empty()) {
    out += "<code class=\"language-rust\">";
    std::size_t lines = 0;
    std::size_t at = 0;
    std::size_t piece_start = 0;
    bool blank_before = false;
    while (at < code.size()) {
      const std::size_t nl = code.find('\n', at);
      const std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
      const char first = code[at];
      const bool top_level = first != ' ' && first != '\t' && first != '\n' && first != '}' && first != ')';
      if (lines >= 2 * piece_lines || at - piece_start >= piece_bytes ||
          (lines >= piece_lines && blank_before && top_level)) {
        append_escaped(code.substr(piece_start, at - piece_start), out);
        out += "</code><code class=\"language-rust\">";
        piece_start = at;
        lines = 0;
      }
      blank_before = common::is_all_white_space(code.substr(at, end - at));
      ++lines;
      at = end;
    }
    append_escaped(code.substr(piece_start), out);
    out += "</code>";
  }
  out += "</pre>";
}

void append_pause(const PageAssets& assets, std::string& out) {
  if (assets.inline_assets) {
    out += "<script>";
    out += pause_script;
    out += "</script>\n";
  } else {
    out += "<script src=\"";
    append_escaped(assets.prefix, out);
    out += pause_script_name;
    out += "\"></script>\n";
  }
}

void append_head(std::string_view title, const PageAssets& assets, std::string& out) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  if (assets.inline_assets) {
    out += "default-src 'none'; script-src '";
    out += csp_hash(assets.script);
    out += "' '";
    out += csp_hash(pause_script);
    if (!assets.highlighter.empty()) {
      out += "' '";
      out += csp_hash(assets.highlighter);
    }
    out += "'; style-src '";
    out += csp_hash(assets.stylesheet);
    out += "'; img-src 'self'; base-uri 'none'; form-action 'none'";
  } else {
    out += site_policy;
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
    out += "\">\n<script defer src=\"";
    append_escaped(assets.prefix, out);
    out += highlighter_name;
    out += "\"></script>\n<script defer src=\"";
    append_escaped(assets.prefix, out);
    out += script_name;
    out += "\"></script>\n";
    if (assets.search) {
      out += "<script defer src=\"";
      append_escaped(assets.prefix, out);
      out += search_script_name;
      out += "\"></script>\n";
    }
  }
  out += "</head>\n";
}

void append_inline_scripts(const PageAssets& assets, std::string& out) {
  if (!assets.inline_assets) return;
  if (!assets.highlighter.empty()) {
    out += "<script>";
    out += assets.highlighter;
    out += "</script>\n";
  }
  out += "<script>";
  out += assets.script;
  out += "</script>\n";
}

}  // namespace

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
                 std::string& out, std::string& summary) {
  constexpr std::size_t no_fact = static_cast<std::size_t>(-1);
  PageIds ids = page_ids_with_fixed();
  std::string body;
  std::size_t source_size = 0;
  for (const Block& block : blocks) source_size += block.text.size();
  body.reserve(source_size + source_size / 2);
  DocsOutput docs_out;
  std::vector<Item> items;
  std::vector<std::pair<std::string, std::size_t>> item_links;  // anchor, index in items
  std::size_t section = 0;
  bool summary_found = false;

  // Sections go in chunks that the browser lays out only near the view
  // (content-visibility): a long page then loads and scrolls without long
  // pauses. A chunk closes after this many sections or lines.
  constexpr std::size_t chunk_sections = 50, chunk_lines = 400;
  // Between chunks, after this much HTML, a pause script (see assets.h).
  constexpr std::size_t pause_bytes = 256 * 1024;
  std::size_t chunk_section_count = 0, chunk_line_count = 0, paused_at = 0;
  body += "<div class=\"chunk\">\n";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (chunk_section_count == chunk_sections || chunk_line_count >= chunk_lines) {
      body += "</div>\n";
      if (body.size() - paused_at >= pause_bytes) {
        append_pause(assets, body);
        paused_at = body.size();
      }
      body += "<div class=\"chunk\">\n";
      chunk_section_count = chunk_line_count = 0;
    }
    ++chunk_section_count;
    const Block* docs = blocks[i].kind == LineKind::Doc ? &blocks[i] : nullptr;
    const Block* code = docs == nullptr ? &blocks[i] : nullptr;
    if (docs != nullptr && i + 1 < blocks.size() && blocks[i + 1].kind == LineKind::Code) code = &blocks[++i];
    ++section;

    const std::size_t first_item = items.size();
    const std::string_view code_text =
        code == nullptr ? std::string_view() : common::trim_trailing_white_space(code->text);
    find_items(code_text, items);
    chunk_line_count += static_cast<std::size_t>(std::count(code_text.begin(), code_text.end(), '\n')) + 1;
    if (docs != nullptr) chunk_line_count += static_cast<std::size_t>(std::count(docs->text.begin(), docs->text.end(), '\n'));

    const std::string section_id =
        unique_id(ids, first_item < items.size() ? item_anchor(items[first_item]) : "section-" + std::to_string(section));
    body += "<section class=\"row\" id=\"";
    body += section_id;
    body += "\">\n<div class=\"doc-column\"><a class=\"permalink\" href=\"#";
    body += section_id;
    body += "\" title=\"Link to this section\" aria-label=\"Link to this section\">&#167;</a>";
    std::size_t section_fact = no_fact;  // the first item's fact, for the docs' first sentence
    if (first_item < items.size()) {
      item_links.emplace_back(section_id, first_item);
      if (info.item_facts != nullptr) {
        section_fact = info.item_facts->size();
        info.item_facts->push_back({items[first_item].kind, items[first_item].name, section_id, {}});
      }
    }
    for (std::size_t k = first_item + 1; k < items.size(); ++k) {
      const std::string id = unique_id(ids, item_anchor(items[k]));
      body += "<span class=\"item-anchor\" id=\"";
      body += id;
      body += "\"></span>";
      item_links.emplace_back(id, k);
      if (info.item_facts != nullptr) info.item_facts->push_back({items[k].kind, items[k].name, id, {}});
    }
    if (docs != nullptr) {
      body += "<div class=\"";
      body += docs->module ? "docs module" : "docs";
      body += "\">";
      const std::string_view text = common::trim_trailing_white_space(docs->text);
      const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      const DocsPlace place{docs->first_line, docs->first_line + lines, docs->module};
      docs_out.links.clear();
      docs_out.first_sentence.clear();
      append_docs_html(text, place, info.resolve_link, ids, body, docs_out);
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
    if (code != nullptr) append_code(code_text, body);
    body += "</div>\n</section>\n";
  }
  body += "</div>\n";

  const std::string title = info.source_name + " - " + info.site_title;
  out.reserve(out.size() + body.size() + assets.highlighter.size() + assets.script.size() +
              assets.stylesheet.size() + 64 * item_links.size() + 128 * info.menu.size() + 4096);
  append_head(title, assets, out);
  out += "<body>\n<header class=\"page-header\" id=\"top\">";
  if (!info.index_href.empty()) {
    out += "<a class=\"site\" href=\"";
    append_escaped(info.index_href, out);
    out += "\">";
    append_escaped(info.site_title, out);
    out += "</a>";
  } else {
    out += "<span class=\"site\">";
    append_escaped(info.site_title, out);
    out += "</span>";
  }
  out += "<span class=\"file\">";
  append_escaped(info.source_name, out);
  out += "</span><button id=\"show-hidden\" type=\"button\" aria-pressed=\"false\" hidden>Show hidden lines</button>";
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
  out += "<details id=\"items\"";
  if (item_links.size() <= 40) out += " open";
  out += "><summary>Items (";
  out += std::to_string(item_links.size());
  out += ")</summary><ul>";
  for (const auto& [anchor, index] : item_links) {
    out += "<li><a href=\"#";
    out += anchor;
    out += "\"><span class=\"kind\">";
    out += items[index].kind;
    out += "</span> ";
    append_escaped(items[index].name, out);
    out += "</a></li>";
  }
  out += "</ul></details></nav>\n<main id=\"main\">\n";
  out += body;
  out += "</main>\n";
  append_inline_scripts(assets, out);
  out += "</body>\n</html>\n";
}

void render_index(const std::vector<IndexEntry>& entries, std::string_view title, std::string& out) {
  PageAssets assets;
  append_head(title, assets, out);
  out += "<body class=\"index\">\n<header class=\"page-header\" id=\"top\"><span class=\"site\">";
  append_escaped(title, out);
  out += "</span><span class=\"file\">";
  out += std::to_string(entries.size());
  out += entries.size() == 1 ? " file" : " files";
  out += "</span></header>\n<main id=\"main\">\n";
  std::string_view crate;
  bool open = false;
  PageIds ids = page_ids_with_fixed();
  for (const IndexEntry& entry : entries) {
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
      out += entry.summary;
      out += "</span>";
    }
    out += "</li>\n";
  }
  if (open) out += "</ul>\n";
  out += "</main>\n</body>\n</html>\n";
}

}  // namespace page
