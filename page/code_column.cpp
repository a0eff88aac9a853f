#include "page/code_column.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace page {

std::vector<std::uint32_t> line_starts(std::string_view text) {
  std::vector<std::uint32_t> starts;
  starts.reserve(text.size() / 32 + 2);
  starts.push_back(0);
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    const void* nl = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (nl == nullptr) break;
    at = static_cast<const char*>(nl) + 1;
    starts.push_back(static_cast<std::uint32_t>(at - text.data()));
  }
  // "a\nb" gives 0, 2, 3. "a\n" gives 0, 2, as the end is already there, and an empty text gives
  // just 0, which means no lines.
  if (starts.back() != text.size()) starts.push_back(static_cast<std::uint32_t>(text.size()));
  return starts;
}

namespace {

// The window holds every token that starts before `to` and the one after,
// as though it held them all: a line's colours look one token ahead. What
// lies before `next` goes once it is most of the window.
void feed_tokens(TokenFeed& feed, std::size_t& next, std::size_t to) {
  if (next > 4096 && next * 2 > feed.window.size()) {
    feed.window.erase(feed.window.begin(), feed.window.begin() + static_cast<std::ptrdiff_t>(next));
    next = 0;
  }
  while (!feed.ended && (feed.window.empty() || feed.window.back().start < to)) feed.ended = !feed.more(feed.window);
}

}  // namespace

void append_code_lines(CodeLines& code, std::size_t first, std::size_t last, std::size_t last_length,
                       const std::vector<std::pair<std::size_t, std::string>>& anchors, std::string& out) {
  const std::vector<std::uint32_t>& starts = *code.starts;
  const std::size_t lines = starts.size() - 1 + code.line_offset;
  const std::size_t end = std::min(last, lines);
  // The numbers stand in a column of their own beside the code, one link
  // each with nothing between them, so that the code's text is not cut at
  // every line and copying it copies no numbers; the stylesheet draws each
  // number from data-n (drawing it from the id, its "L" hidden by
  // ::first-letter, would save an attribute but costs a browser more in
  // laying out and collecting the page than parsing data-n does).
  // A long block comes in parts of part_lines lines, numbers and code
  // alike, that the browser lays out only near the view, as it does chunks
  // of sections: a block of thousands of lines is then no long pause. The
  // lines after the last whole part stand outside of parts: a part's height
  // until it is laid out is that of part_lines lines.
  const std::size_t count = end >= first ? end - first + 1 : 0;
  const std::size_t in_parts = count > part_lines ? count / part_lines * part_lines : 0;
  // At `at` lines into the block: the end of a part, the start of the next.
  const auto part_edge = [&](std::size_t at, std::string_view close, std::string_view open) {
    if (at % part_lines != 0 || at > in_parts || in_parts == 0) return;
    if (at > 0) out += close;
    if (at < in_parts) out += open;
  };
  out += "<div class=\"lines\">";
  char digits[24];
  for (std::size_t line = first; line <= end; ++line) {
    part_edge(line - first, "</div>", "<div class=\"part\">");
    const std::string_view number(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, line).ptr - digits));
    out += "<a id=\"L";
    out += number;
    out += "\" href=\"#L";
    out += number;
    out += "\" data-n=\"";
    out += number;
    out += "\"></a>";
    if (code.flush != nullptr && out.size() >= page_piece) (*code.flush)(out);
  }
  part_edge(count, "</div>", "");
  out += "</div><pre class=\"code\"><code>";
  std::size_t anchor = 0;
  for (std::size_t line = first; line <= end; ++line) {
    std::size_t from = starts[line - 1 - code.line_offset];
    std::size_t to = starts[line - code.line_offset];
    if (to > from && code.source[to - 1] == '\n') --to;
    if (to > from && code.source[to - 1] == '\r') --to;
    if (line == last) to = std::min(to, from + last_length);
    if (line != first) out += '\n';
    // A part holds its last line's break: it ends a line, as the numbers' part does.
    part_edge(line - first, "</span>", "<span class=\"part\">");
    for (; anchor < anchors.size() && anchors[anchor].first <= line; ++anchor) {
      if (anchors[anchor].first < line) continue;
      out += "<span class=\"item-line\" id=\"";
      out += anchors[anchor].second;
      out += "\"></span>";
    }
    if (code.feed != nullptr) feed_tokens(*code.feed, code.next_token, to);
    append_coloured(code.source, from, to, *code.tokens, code.next_token, code.linker, out);
    if (code.flush != nullptr && out.size() >= page_piece) (*code.flush)(out);
  }
  part_edge(count, "</span>", "");
  out += "</code></pre>";
}

}  // namespace page
