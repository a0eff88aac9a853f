/*
 * Builds the HTML of the top page and of a crate's index by appending to a string the caller owns;
 * nothing here clears that string or writes a file. Both renderers put out the page head, then the
 * shared header, which leaves body and main open, then their sections, and close both elements
 * last. Plain text is escaped on its way in, while summaries and the README arrive as finished
 * HTML and are copied as they are.
 */
#include "page/crate_pages.h"

#include <algorithm>

#include "page/escape.h"
#include "page/page_template.h"

namespace page {
namespace {

// Leaves `<body>` and `<main>` open, so each caller has to end its page with the closing tags.
void append_header(std::string_view site_href, std::string_view site, std::string_view what,
                   const PageAssets& assets, std::string& out) {
  out += "<body class=\"index\">\n<header class=\"page-header\" id=\"top\">";
  append_page_label(site_href, site, what, out);
  append_search_box(assets, out);
  out += "</header>\n<main id=\"main\">\n";
}

void append_crate_row(const CrateListEntry& c, std::string& out) {
  out += "<tr><td class=\"crate-name\"><a href=\"";
  append_escaped(c.href, out);
  out += "\">";
  append_escaped(c.name, out);
  out += "</a></td><td class=\"crate-version\">";
  append_escaped(c.version, out);
  out += "</td><td class=\"summary\">";
  // Already HTML: escaping it again would show its entities as text, so whoever fills the entry
  // must have escaped it.
  out += c.summary;
  out += "</td><td class=\"license\">";
  append_escaped(c.license, out);
  out += "</td></tr>\n";
}

// Shows the entries whose `member` equals `members`, in the order given. `heading` and `id` go out
// unescaped, so they must stay fixed, markup-free text.
void append_crate_table(const std::vector<CrateListEntry>& crates, bool members, std::string_view heading,
                        std::string_view id, std::string& out) {
  std::size_t count = 0;
  for (const CrateListEntry& c : crates) count += c.member == members;
  // A group without crates gets no heading either, rather than an empty table.
  if (count == 0) return;
  out += "<h2 id=\"";
  out += id;
  out += "\">";
  out += heading;
  out += " (";
  out += std::to_string(count);
  out += ")</h2>\n<table class=\"crates\"><thead><tr><th>Crate</th><th>Version</th><th>Summary</th>"
         "<th>Licence</th></tr></thead>\n<tbody>\n";
  for (const CrateListEntry& c : crates)
    if (c.member == members) append_crate_row(c, out);
  out += "</tbody></table>\n";
}

}  // namespace

void render_crate_list(const std::vector<CrateListEntry>& crates, std::string_view title, std::string& out) {
  PageAssets assets;
  assets.search = true;
  append_page_head(title, assets, out);
  append_header("", title, std::to_string(crates.size()) + (crates.size() == 1 ? " crate" : " crates"), assets, out);
  append_crate_table(crates, true, "Crates of the workspace", "members", out);
  append_crate_table(crates, false, "Dependencies", "dependencies", out);
  out += "</main>\n</body>\n</html>\n";
}

void render_crate_index(const CrateIndexInfo& crate, std::string& out) {
  PageAssets assets;
  assets.prefix = crate.prefix;
  assets.search = crate.search;
  const std::string name_version = crate.name + " " + crate.version;
  append_page_head(name_version, assets, out);
  append_header(crate.top_href, name_version, crate.license, assets, out);
  out += "<h1 class=\"crate-title\">";
  append_escaped(crate.name, out);
  out += " <span class=\"crate-version\">";
  append_escaped(crate.version, out);
  out += "</span></h1>\n";
  if (!crate.description.empty()) {
    out += "<p class=\"crate-description\">";
    append_escaped(crate.description, out);
    out += "</p>\n";
  }

  // Nested lists, one level a module deeper (the page's policy admits no
  // style attribute to indent by).
  out += "<h2 id=\"modules\">Modules</h2>\n<ul class=\"module-tree\">";
  std::size_t open = 0;  // lists open below the outer one
  // An item's `</li>` is held back until the next row, because a deeper module's list has to go
  // inside it.
  bool item_open = false;
  for (const ModuleLine& m : crate.modules) {
    // Depth grows by one list at most per row: after a root, a module of depth 3 opens one list,
    // not three.
    const std::size_t depth = m.is_root ? 0 : std::min(m.depth, open + 1);
    if (depth > open) {
      out += "<ul>";
      ++open;
      item_open = false;
    }
    // Each step closes the last item and its list; the parent item is still open and is closed
    // below. For depths 0, 1, 2, 1 the last row closes one list, then the earlier depth-1 item.
    while (open > depth) {
      out += "</li></ul>";
      --open;
    }
    if (item_open) out += "</li>";
    out += "\n<li><span class=\"kind\">";
    out += m.is_root ? (m.is_lib ? "crate" : "bin") : "mod";
    out += "</span> ";
    if (!m.href.empty()) {
      out += "<a href=\"";
      append_escaped(m.href, out);
      out += "\">";
    }
    append_escaped(m.name, out);
    if (!m.href.empty()) out += "</a>";
    if (!m.source_name.empty()) {
      out += " <span class=\"source\">";
      append_escaped(m.source_name, out);
      out += "</span>";
    }
    if (!m.summary.empty()) {
      out += "<span class=\"summary\">";
      out += m.summary;
      out += "</span>";
    }
    item_open = true;
  }
  while (open > 0) {
    out += "</li></ul>";
    --open;
  }
  // The last root's item; with no modules there is none to close.
  if (item_open) out += "</li>";
  out += "\n</ul>\n";

  if (!crate.dependencies.empty()) {
    out += "<h2 id=\"dependencies\">Dependencies</h2>\n<ul class=\"dependencies\">\n";
    for (const DependencyLink& d : crate.dependencies) {
      out += "<li><a href=\"";
      append_escaped(d.href, out);
      out += "\">";
      append_escaped(d.label, out);
      out += "</a>";
      if (!d.kind.empty()) {
        out += " <span class=\"kind\">";
        append_escaped(d.kind, out);
        out += "</span>";
      }
      if (d.renamed) {
        out += " <span class=\"summary\">as <code>";
        append_escaped(d.name, out);
        out += "</code></span>";
      }
      out += "</li>\n";
    }
    out += "</ul>\n";
  }

  // render_readme reserves this page's section ids, so an id added to a section here must be
  // reserved there too.
  if (!crate.readme_html.empty()) {
    out += "<h2 id=\"readme\">README</h2>\n<div class=\"docs readme\">";
    out += crate.readme_html;
    out += "</div>\n";
  }
  out += "</main>\n</body>\n</html>\n";
}

}  // namespace page
