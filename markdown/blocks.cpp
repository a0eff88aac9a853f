// The block parse of one container text: the order in which the block kinds
// are tried, and the kinds that take a single line or a paragraph.
#include <algorithm>
#include <cstdint>

#include "common/large_buffer.h"
#include "markdown/block_parse.h"

namespace markdown {
namespace block {
namespace {

bool is_paragraph_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void write_heading(Document& doc, std::string& out, int level, std::string_view text, int depth) {
  write_separator(doc, out);
  const char digit = static_cast<char>('0' + level);
  out.append("<h").push_back(digit);
  out.push_back('>');
  parse_inline(doc, out, text, depth + 1);
  out.append("</h").push_back(digit);
  out.append(">\n");
}

// A paragraph whose content renders to whitespace leaves only its separator.
void write_paragraph(Document& doc, std::string& out, std::string_view text, int depth) {
  write_separator(doc, out);
  const std::size_t start = out.size();
  out.append("<p>");
  const std::size_t content = out.size();
  parse_inline(doc, out, text, depth + 1);
  std::size_t first = content;
  while (first < out.size() && is_paragraph_whitespace(out[first])) ++first;
  if (first == out.size()) {
    out.resize(start);
    return;
  }
  out.erase(content, first - content);
  out.append("</p>\n");
}

std::size_t parse_atx_heading(Document& doc, std::string& out, const Line& line, int depth) {
  const std::string_view body = line.body;
  int level = 0;
  std::size_t i = 0;
  while (i < body.size() && body[i] == '#' && level < 6) ++i, ++level;
  i = run_end(body, i, ' ');
  const std::size_t end = run_start(body, i, run_start(body, i, body.size(), '#'), ' ');
  if (end > i) write_heading(doc, out, level, body.substr(i, end - i), depth);
  return line.next;
}

bool ends_paragraph_before(std::string_view body) {
  return (!body.empty() && body[0] == '#') || is_horizontal_rule(body) || quote_marker(body) != 0;
}

// Lines up to a blank line, an underline or a line that starts another block;
// an underline turns the last line into a heading.
std::size_t parse_paragraph(Document& doc, std::string& out, std::string_view text, const Line& first,
                            int depth) {
  if (const int level = setext_level(first.body)) {
    write_heading(doc, out, level, {}, depth);
    return first.next;
  }
  std::size_t last_begin = first.begin;
  std::size_t last_end = first.end;
  std::size_t next = first.next;
  int level = 0;
  while (next < text.size()) {
    const Line line = line_at(text, next);
    if (is_blank(line.body)) {
      next = line.next;
      break;
    }
    if ((level = setext_level(line.body)) != 0) {
      next = line.next;
      break;
    }
    if (ends_paragraph_before(line.body)) break;
    last_begin = line.begin;
    last_end = line.end;
    next = line.next;
  }
  if (level == 0) {
    write_paragraph(doc, out, text.substr(first.begin, last_end - first.begin), depth);
  } else {
    if (last_begin > first.begin) {
      write_paragraph(doc, out, text.substr(first.begin, last_begin - 1 - first.begin), depth);
    }
    write_heading(doc, out, level, text.substr(last_begin, last_end - last_begin), depth);
  }
  return next;
}

// Small pages are released in steps of this, so that a text of many short
// blocks does not make a system call per block.
constexpr std::size_t tail_release_step = std::size_t{1} << 16;

// Releases the top-level text behind reached, in steps of doc.release_step.
// A block reads nothing before its start; a page to spare all the same.
// Within the last huge page of the text, which ends at end, the steps are
// small: the HTML is nearly whole by then, and this is when it peaks.
void release_passed_text(Document& doc, const char* reached, const char* end) {
  const auto from = reinterpret_cast<std::uintptr_t>(doc.release_from);
  const auto at = reinterpret_cast<std::uintptr_t>(reached);
  if (at < from + tail_release_step + common::small_page_size) return;
  std::uintptr_t to = (at - common::small_page_size) & ~(doc.release_step - 1);
  if (reinterpret_cast<std::uintptr_t>(end) - at < common::huge_page_size)
    to = std::max(to, (at - common::small_page_size) & ~(tail_release_step - 1));
  if (to <= from) return;
  common::release_pages(doc.release_from, reinterpret_cast<const char*>(to));
  doc.release_from = reinterpret_cast<const char*>(to);
}

}  // namespace

namespace {

// Whether text lies in memory that the renderer may write over: the
// document's own copy, a container's buffer, or the storage given up to it.
bool is_own_text(const Document& doc, std::string_view text) {
  const auto within = [&](std::string_view own) {
    return text.data() >= own.data() && text.data() < own.data() + own.size();
  };
  if (within(doc.given_storage) || within(doc.text)) return true;
  for (const std::string& own : doc.container_text)
    if (within(own)) return true;
  return false;
}

// From this size on a stretch of text given back is worth a system call.
constexpr std::size_t worth_giving_back = std::size_t{1} << 20;

}  // namespace

void TakenText::start(const Document& doc, std::string_view source, std::size_t pos) {
  size = 0;
  if (is_own_text(doc, source)) {
    in_place = const_cast<char*>(source.data()) + pos;
    return;
  }
  in_place = nullptr;
  buffer->clear();
}

void TakenText::give_back(Document& doc, std::string_view source, std::size_t from, std::size_t to, int depth) {
  if (in_place == nullptr) {
    if (buffer->size() >= worth_giving_back) common::release_pages(buffer->data(), buffer->data() + buffer->size());
    return;
  }
  if (depth == 0) {
    if (doc.release_from != nullptr) release_passed_text(doc, source.data() + to, source.data() + source.size());
  } else if (to - from >= worth_giving_back) {
    common::release_pages(source.data() + from, source.data() + to);
  }
}

}  // namespace block

void parse_blocks(Document& doc, std::string& out, std::string_view text, int depth, std::size_t base) {
  using namespace block;
  if (depth > max_nesting) {
    escape_text(out, text);
    return;
  }
  const std::size_t outer_base = doc.block_base;
  doc.block_base = base == npos ? out.size() : base;
  const bool releases = depth == 0 && doc.release_from != nullptr;
  const bool foresees = depth == 0 && doc.html_pages.next != npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Line line = line_at(text, pos);
    const std::string_view body = line.body;
    if (!body.empty() && body[0] == '#') {
      pos = parse_atx_heading(doc, out, line, depth);
      continue;
    }
    if (is_blank(body)) {
      pos = line.next;
      continue;
    }
    if (is_horizontal_rule(body)) {
      write_separator(doc, out);
      out.append("<hr/>\n");
      pos = line.next;
      continue;
    }
    std::size_t next = parse_fenced_code(doc, out, text, line);
    if (next == npos) next = parse_table(doc, out, text, line, depth);
    if (next == npos && quote_marker(body) != 0) next = parse_quote(doc, out, text, pos, depth);
    if (next == npos && indentation(body) >= 4) next = parse_indented_code(doc, out, text, pos);
    if (next == npos) {
      const ListMarker marker = list_marker(body);
      if (marker.length != 0 && can_start_item(text, line)) next = parse_list(doc, out, text, pos, marker, depth);
    }
    if (next == npos) next = parse_paragraph(doc, out, text, line, depth);
    pos = next;
    if (releases) release_passed_text(doc, text.data() + pos, text.data() + text.size());
    if (foresees) foresee_html_end(doc.html_pages, pos);
  }
  doc.block_base = outer_base;
}

}  // namespace markdown
