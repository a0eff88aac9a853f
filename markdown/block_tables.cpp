// Tables: the head line and underline test, the rows, and where a cell ends.
#include <algorithm>
#include <array>
#include <vector>

#include "markdown/block_parse.h"
#include "markdown/region_index.h"

namespace markdown::block {
namespace {

enum class Align { none, left, center, right };

// Finds where cells end in one row. Linear-time guard: many cells can search
// to the end of a long row, so the searches answer from tables of the row.
// One serves all the rows of a table, so that they share its lists' room.
struct RowScan {
  RowScan() {
    for (SeekTable* table : {&pipes, &brackets, &parens}) reset(*table, arena);
    reset(runs, arena);
  }

  // Takes the next row. A table whose base is npos knows nothing: it starts
  // again, emptied, on its first search.
  void start(std::string_view text) {
    row = text;
    pipes.base = brackets.base = parens.base = runs.base = npos;
  }

  std::string_view row;
  TableArena arena;
  SeekTable pipes;
  SeekTable brackets;
  SeekTable parens;
  BacktickRuns runs;

  std::size_t find(char c, std::size_t from) {
    if (c == '|') return seek_in(row, Seek::pipe, pipes, from);
    if (c == ']') return seek_in(row, Seek::close_bracket, brackets, from);
    return seek_in(row, Seek::close_paren, parens, from);
  }

  std::size_t pipe_or_end(std::size_t from) {
    const std::size_t pipe = find('|', from);
    return pipe == npos ? row.size() : pipe;
  }

  // The end of the first count consecutive backticks at or after from (a run
  // boundary), or npos.
  std::size_t after_backticks(std::size_t count, std::size_t from) {
    const std::size_t run = first_run_of(row, runs, from, count);
    return run == npos ? npos : run + count;
  }
};

bool escaped(std::string_view row, std::size_t pos) {
  std::size_t backslashes = 0;
  while (pos > backslashes && row[pos - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The end of the cell that starts at pos: its ending pipe, or the row's end.
// Code spans and bracket groups protect the pipes inside them.
std::size_t cell_end(RowScan& scan, std::size_t pos) {
  const std::string_view row = scan.row;
  while (pos < row.size()) {
    const char c = row[pos];
    if (c != '|' && c != '`' && c != '[') {
      ++pos;
      continue;
    }
    if (escaped(row, pos)) {
      ++pos;
      continue;
    }
    if (c == '|') return pos;
    if (c == '`') {
      const std::size_t run_end = pos + rest_of_run(row, scan.runs, pos);
      const std::size_t after = scan.after_backticks(run_end - pos, run_end);
      if (after == npos) return scan.pipe_or_end(run_end);
      pos = after;
      continue;
    }
    const std::size_t close = scan.find(']', pos + 1);
    if (close == npos) return scan.pipe_or_end(pos + 1);
    std::size_t k = close + 1;
    while (k < row.size() && row[k] == ' ') ++k;
    if (k == row.size()) return scan.pipe_or_end(pos + 1);
    if (row[k] == '(' || row[k] == '[') {
      const std::size_t group_end = scan.find(row[k] == '(' ? ')' : ']', k + 1);
      if (group_end == npos) return scan.pipe_or_end(pos + 1);
      pos = group_end + 1;
      continue;
    }
    const std::size_t pipe = scan.pipe_or_end(pos + 1);
    if (pipe < close) return pipe;
    pos = k;
  }
  return row.size();
}

void write_cell(Document& doc, std::string& out, std::string_view tag, Align align, std::string_view text,
                int depth) {
  out.push_back('<');
  out.append(tag);
  switch (align) {
    case Align::none: break;
    case Align::left: out.append(" style=\"text-align: left\""); break;
    case Align::center: out.append(" style=\"text-align: center\""); break;
    case Align::right: out.append(" style=\"text-align: right\""); break;
  }
  out.push_back('>');
  parse_inline(doc, out, text, depth + 5);
  out.append("</");
  out.append(tag);
  out.append(">\n");
}

void write_row(Document& doc, std::string& out, RowScan& scan, std::string_view row, const std::vector<Align>& aligns,
               std::string_view tag, int depth) {
  out.append("<tr>\n");
  scan.start(row);
  std::size_t pos = !row.empty() && row[0] == '|' ? 1 : 0;
  std::size_t column = 0;
  while (column < aligns.size() && pos < row.size()) {
    while (pos < row.size() && row[pos] == ' ') ++pos;
    const std::size_t end = cell_end(scan, pos);
    std::size_t text_end = end;
    while (text_end > pos && row[text_end - 1] == ' ') --text_end;
    write_cell(doc, out, tag, aligns[column], row.substr(pos, text_end - pos), depth);
    ++column;
    pos = end + 1;
  }
  for (; column < aligns.size(); ++column) write_cell(doc, out, tag, aligns[column], {}, depth);
  out.append("</tr>\n");
}

// One alignment per column, or none when the line is no underline for them.
bool read_underline(std::string_view line, std::size_t columns, std::vector<Align>& aligns) {
  std::size_t i = !line.empty() && line[0] == '|' ? 1 : 0;
  aligns.clear();
  for (std::size_t column = 0; column < columns; ++column) {
    while (i < line.size() && line[i] == ' ') ++i;
    const bool left = i < line.size() && line[i] == ':';
    if (left) ++i;
    std::size_t dashes = 0;
    while (i < line.size() && line[i] == '-') ++i, ++dashes;
    const bool right = i < line.size() && line[i] == ':';
    if (right) ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    if (dashes + left + right < 3) return false;
    if (i < line.size()) {
      if (line[i] != '|' && line[i] != '+') return false;
      ++i;
    }
    aligns.push_back(left && right ? Align::center : left ? Align::left : right ? Align::right : Align::none);
  }
  return true;
}

}  // namespace

std::size_t parse_table(Document& doc, std::string& out, std::string_view text, const Line& line, int depth) {
  const std::string_view head = line.body;
  // A row's cells are found through tables that hold 32-bit positions.
  if (!line.has_line_end || line.next >= text.size() || text.size() >= max_indexed_size) return npos;
  // Most block starts hold no pipe, and the first line of a paragraph can be long.
  const std::size_t first_pipe = head.find('|');
  if (first_pipe == npos) return npos;
  const auto pipes = static_cast<std::ptrdiff_t>(std::count(head.begin() + static_cast<std::ptrdiff_t>(first_pipe), head.end(), '|'));
  std::string_view trimmed = head;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  const std::ptrdiff_t separators = pipes - (head[0] == '|') - (trimmed.back() == '|');
  if (separators < 0) return npos;
  const Line underline = line_at(text, line.next);
  std::vector<Align> aligns;
  if (!read_underline(underline.body, static_cast<std::size_t>(separators) + 1, aligns)) return npos;

  write_separator(doc, out);
  out.append("<table>\n<thead>\n");
  RowScan scan;
  write_row(doc, out, scan, trimmed, aligns, "th", depth);
  out.append("</thead>\n\n<tbody>\n");
  std::size_t pos = underline.next;
  while (pos < text.size()) {
    const Line row = line_at(text, pos);
    if (!row.has_line_end || row.body.find('|') == npos) break;
    write_row(doc, out, scan, row.body, aligns, "td", depth);
    pos = row.next;
  }
  out.append("</tbody>\n</table>\n");
  return pos;
}

}  // namespace markdown::block
