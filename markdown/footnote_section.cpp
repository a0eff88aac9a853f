// The footnote section written after the document: the referenced footnotes
// in number order, each with its back-reference.
#include <string>

#include "markdown/footnote_section.h"

namespace markdown {

void write_footnote_section(Document& doc, std::string& out, std::size_t base) {
  if (doc.referenced_footnotes.empty()) return;
  if (out.size() > base) out.push_back('\n');
  out.append("<div class=\"footnotes\">\n<hr/>\n<ol>\n");
  // Bodies can reference further footnotes, which join the end of the list.
  for (std::size_t k = 0; k < doc.referenced_footnotes.size(); ++k) {
    const FootnoteDefinition footnote = doc.footnotes[doc.referenced_footnotes[k]];
    const std::string number = std::to_string(k + 1);
    out.append("\n<li id=\"fn").append(number).append("\">\n");
    const std::size_t body = out.size();
    parse_blocks(doc, out, footnote_body(footnote), 2, body);
    const std::size_t paragraph_end = out.find("</p>", body);
    if (paragraph_end != std::string::npos) {
      out.insert(paragraph_end, "&nbsp;<a href=\"#fnref" + number + "\" rev=\"footnote\">&#8617;</a>");
    }
    out.append("</li>\n");
  }
  out.append("\n</ol>\n</div>\n");
}

}  // namespace markdown
