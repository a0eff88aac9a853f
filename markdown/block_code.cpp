// Fenced and indented code blocks: their extent and their text.
#include <algorithm>

#include "markdown/block_parse.h"

namespace markdown::block {
namespace {

struct Fence {
  std::size_t indent = 0;
  char byte = 0;  // 0: the line is no opening fence
  std::size_t run = 0;
  std::string_view language;
};

Fence opening_fence(std::string_view body) {
  Fence fence;
  std::size_t i = 0;
  while (i < 3 && i < body.size() && body[i] == ' ') ++i;
  if (i == body.size() || (body[i] != '`' && body[i] != '~')) return fence;
  const char c = body[i];
  const std::size_t run_begin = i;
  i = run_end(body, i, c);
  const std::size_t run = i - run_begin;
  if (run < 3) return fence;
  i = run_end(body, i, ' ');
  const std::string_view info = body.substr(i);
  // Three fence bytes in the info string make the line a code span instead.
  const char three[] = {c, c, c};
  if (info.find(std::string_view(three, 3)) != npos) return fence;
  fence.indent = run_begin;
  fence.byte = c;
  fence.run = run;
  fence.language = info.substr(0, info.find(' '));
  return fence;
}

bool closes(std::string_view body, const Fence& fence) {
  if (indentation(body) != fence.indent) return false;
  std::size_t i = fence.indent;
  i = run_end(body, i, fence.byte);
  if (i - fence.indent != fence.run) return false;
  return run_end(body, i, ' ') == body.size();
}

}  // namespace

std::size_t parse_fenced_code(const Document& doc, std::string& out, std::string_view text, const Line& line) {
  const Fence fence = opening_fence(line.body);
  if (fence.byte == 0) return npos;
  const std::size_t content_begin = line.next;
  std::size_t content_end = text.size();
  std::size_t next = text.size();
  // A closing line has the fence byte right after its indentation, so only
  // the first fence byte of each line needs a look.
  const char* const data = text.data();
  const char* const end = data + text.size();
  for (std::size_t pos = content_begin; pos < text.size();) {
    const auto at = static_cast<std::size_t>(common::scan::find_byte(data + pos, end, fence.byte) - data);
    if (at == text.size()) break;
    const std::size_t begin = at - std::min(at - pos, fence.indent);
    if (at - begin == fence.indent && (begin == content_begin || data[begin - 1] == '\n') &&
        indentation(text.substr(begin, fence.indent)) == fence.indent) {
      const Line inner = line_at(text, begin);
      if (closes(inner.body, fence)) {
        content_end = inner.begin;
        next = inner.next;
        break;
      }
    }
    pos = static_cast<std::size_t>(common::scan::find_byte(data + at, end, '\n') - data) + 1;
  }
  write_separator(doc, out);
  out.append("<pre><code");
  if (!fence.language.empty()) {
    out.append(" class=\"language-");
    escape_text(out, fence.language);
    out.push_back('"');
  }
  out.push_back('>');
  escape_text(out, text.substr(content_begin, content_end - content_begin));
  out.append("</code></pre>\n");
  return next;
}

// Lines that are blank or indented by four spaces; four spaces come off each,
// empty lines at the end are dropped.
std::size_t parse_indented_code(const Document& doc, std::string& out, std::string_view text, std::size_t pos) {
  write_separator(doc, out);
  out.append("<pre><code>");
  std::size_t kept = out.size();  // output size after the last line with text
  while (pos < text.size()) {
    const Line line = line_at(text, pos);
    if (is_blank(line.body)) {
      out.push_back('\n');
    } else if (indentation(line.body) >= 4) {
      const std::string_view rest = line.body.substr(4);
      if (is_blank(rest)) {
        out.push_back('\n');
      } else {
        escape_text(out, rest);
        out.push_back('\n');
        kept = out.size();
      }
    } else {
      break;
    }
    pos = line.next;
  }
  out.resize(kept);
  out.append("</code></pre>\n");
  return pos;
}

}  // namespace markdown::block
