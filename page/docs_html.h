// The one place where the page changes the documentation HTML that the
// Markdown renderer wrote, and only where the page would be wrong otherwise:
//
// - footnote ids ("fnN", "fnrefN") and the links to them are renamed to ids
//   unique on the page, since every block numbers its footnotes from 1;
// - headings get an id, so that they can be linked to;
// - Rust code blocks (no info string, or one of only "rust" and the
//   attributes rustdoc knows) are marked "language-rust" for the
//   highlighter, and their doc-test lines that rustdoc hides ("# " or a lone
//   "#" at the start of the line, after indentation) are wrapped in
//   <span class="hidden-line">, with the "# " taken off as rustdoc shows them.
// - once the whole page is made, an in-page link that leads nowhere but is
//   spelled as rustdoc spells its anchors ("#method.x", "#tymethod.x",
//   "#associatedtype.X", "#associatedconstant.X") is pointed at the item's
//   anchor on this page ("#fn.x", "#type.X", "#const.X") when there is one.
//
// Everything else is kept byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "page/page_ids.h"

namespace page {

void append_page_docs_html(std::string_view html, PageIds& ids, std::string& out);

// The last step above, over the finished body of a page.
void resolve_rustdoc_links(std::string& body, const PageIds& ids);

// The first sentence of the first paragraph of rendered documentation, as
// HTML text without tags; empty when there is no paragraph.
std::string first_sentence(std::string_view html);

}  // namespace page
