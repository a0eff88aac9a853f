// Block quotes: which lines belong to the quote, and its text without markers.
#include "markdown/block_parse.h"

namespace markdown::block {

// Quote lines lose one marker; blank lines stay while quoted or blank lines
// follow; any other line is a lazy continuation.
std::size_t parse_quote(Document& doc, std::string& out, std::string_view text, std::size_t pos, int depth) {
  std::string local;
  TakenText inside{depth < static_cast<int>(doc.container_text.size()) ? &doc.container_text[depth] : &local};
  const std::size_t start = pos;
  inside.start(doc, text, pos);
  while (pos < text.size()) {
    const Line line = line_at(text, pos);
    if (const std::size_t marker = quote_marker(line.body)) {
      inside.append(text, line.begin + marker, line.next - line.begin - marker);
    } else if (is_blank(line.body)) {
      if (line.next >= text.size()) {
        pos = line.next;
        break;
      }
      const Line after = line_at(text, line.next);
      if (!is_blank(after.body) && quote_marker(after.body) == 0) {
        pos = line.next;
        break;
      }
      inside.append(text, line.begin, line.next - line.begin);
    } else {
      inside.append(text, line.begin, line.next - line.begin);
    }
    pos = line.next;
  }
  write_separator(doc, out);
  out.append("<blockquote>\n");
  parse_blocks(doc, out, inside.view(), depth + 1, out.size());
  inside.give_back(doc, text, start, pos, depth);
  out.append("</blockquote>\n");
  return pos;
}

}  // namespace markdown::block
