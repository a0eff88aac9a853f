// Lists: where items and lists end, tight and loose items, and the text each
// item hands on.
#include "markdown/block_parse.h"

namespace markdown::block {
namespace {

struct Item {
  explicit Item(std::string& buffer) : text{&buffer} {}
  TakenText text;                  // marker and up to four spaces of indentation removed
  std::size_t nested = npos;       // where the first nested marker line starts in text
  bool loose = false;
  bool ends_list = false;
  std::size_t next = npos;         // the next item's line, or where the block after the list starts
  ListMarker next_marker;
};

// A marker line inside an item: a bullet that is no rule, or an ordered marker.
ListMarker marker_inside_item(std::string_view rest) {
  ListMarker marker = list_marker(rest);
  if (marker.length != 0 && marker.kind == ListKind::bullet && is_horizontal_rule(rest)) marker.length = 0;
  return marker;
}

// Collects the item whose marker line starts at pos.
void collect_item(const Document& doc, Item& item, std::string_view text, std::size_t pos, const ListMarker& marker,
                  ListKind kind) {
  const Line first = line_at(text, pos);
  item.text.start(doc, text, pos);
  item.text.append(text, first.begin + marker.length, first.next - first.begin - marker.length);
  item.nested = npos;
  item.ends_list = true;
  item.next = text.size();
  bool pending_blank = false;
  bool in_fence = false;
  std::size_t at = first.next;
  while (at < text.size()) {
    const Line line = line_at(text, at);
    if (is_blank(line.body)) {
      pending_blank = true;
      at = line.next;
      continue;
    }
    const std::size_t indent = std::min<std::size_t>(indentation(line.body), 4);
    const std::string_view rest = line.body.substr(indent);
    if (has_fence_shape(rest)) in_fence = !in_fence;
    const ListMarker inner = in_fence ? ListMarker{} : marker_inside_item(rest);
    if (inner.length != 0) {
      if (pending_blank) item.loose = true;
      if (indent <= marker.indent) {
        item.next = at;
        item.ends_list = (pending_blank && inner.kind != kind) || !can_start_item(text, line);
        item.next_marker = inner;
        item.next_marker.indent = indent;
        item.next_marker.length += indent;
        return;
      }
      // The line end of the blanks before the first nested marker opens the
      // nested part: the item's own text ends with its last line.
      if (item.nested == npos) item.nested = item.text.size;
      if (pending_blank) item.text.push_back('\n');
    } else {
      if (indent == 0 && pending_blank) {
        item.next = at;
        return;
      }
      if (pending_blank) {
        item.text.push_back('\n');
        item.loose = true;
      }
    }
    pending_blank = false;
    item.text.append(text, line.begin + indent, line.next - line.begin - indent);
    at = line.next;
  }
}

void write_item(Document& doc, std::string& out, const Item& item, int depth) {
  const std::string_view text = item.text.view();
  const std::string_view own = text.substr(0, item.nested);
  out.append("<li>");
  const std::size_t content = out.size();
  if (item.loose) {
    parse_blocks(doc, out, own, depth + 3, content);
  } else {
    parse_inline(doc, out, own, depth + 3);
  }
  if (item.nested != npos) parse_blocks(doc, out, text.substr(item.nested), depth + 3, content);
  std::size_t end = out.size();
  while (end > content && out[end - 1] == '\n') --end;
  out.resize(end);
  out.append("</li>\n");
}

}  // namespace

bool can_start_item(std::string_view text, const Line& line) {
  return line.next >= text.size() || setext_level(line_at(text, line.next).body) == 0;
}

std::size_t parse_list(Document& doc, std::string& out, std::string_view text, std::size_t pos,
                       const ListMarker& marker, int depth) {
  const ListKind kind = marker.kind;
  write_separator(doc, out);
  out.append(kind == ListKind::bullet ? "<ul>\n" : "<ol>\n");
  std::string local;
  Item item(depth < static_cast<int>(doc.container_text.size()) ? doc.container_text[depth] : local);
  ListMarker current = marker;
  bool loose = false;
  while (true) {
    item.loose = loose;
    collect_item(doc, item, text, pos, current, kind);
    loose = item.loose;
    write_item(doc, out, item, depth);
    item.text.give_back(doc, text, pos, item.next, depth);
    if (item.ends_list) break;
    pos = item.next;
    current = item.next_marker;
  }
  out.append(kind == ListKind::bullet ? "</ul>\n" : "</ol>\n");
  return item.next;
}

}  // namespace markdown::block
