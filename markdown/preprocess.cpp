// The one pass over the raw input before block parsing: definitions are taken
// out where they stand, every other line is copied with its tabs expanded and
// its line ends normalised.
#include "markdown/preprocess.h"

#include <cstring>

#include "common/large_buffer.h"
#include "common/scan.h"

namespace markdown {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

std::size_t line_end_from(std::string_view in, std::size_t pos) {
  while (pos < in.size() && !is_line_end(in[pos])) ++pos;
  return pos;
}

// Both kinds of definition start with 0 to 3 spaces and '['.
bool may_start_definition(std::string_view in, std::size_t pos) {
  std::size_t i = pos;
  while (i < in.size() && i - pos < 3 && in[i] == ' ') ++i;
  return i < in.size() && in[i] == '[';
}

// Where a definition's removal stops at its line end: an LF CR is taken as
// one line end, so its LF goes with the definition.
std::size_t removal_end(std::string_view in, std::size_t line_end) {
  if (line_end + 1 < in.size() && in[line_end] == '\n' && in[line_end + 1] == '\r') return line_end + 1;
  return line_end;
}

bool is_title_opener(char c) { return c == '"' || c == '\'' || c == '('; }
bool is_title_closer(char c) { return c == '"' || c == '\'' || c == ')'; }

// 0 to 3 spaces and then the given opening; returns the position after it.
std::size_t after_definition_start(std::string_view in, std::size_t pos, std::string_view opening) {
  std::size_t i = pos;
  while (i < in.size() && i - pos < 3 && in[i] == ' ') ++i;
  if (in.substr(i, opening.size()) != opening) return npos;
  return i + opening.size();
}

// "label]:" at i; returns the position after the colon and sets label.
std::size_t after_label(std::string_view in, std::size_t i, std::string_view& label) {
  const std::size_t begin = i;
  while (i < in.size() && in[i] != ']' && !is_line_end(in[i])) ++i;
  if (i + 1 >= in.size() || in[i] != ']' || in[i + 1] != ':') return npos;
  label = in.substr(begin, i - begin);
  return i + 2;
}

// Tries a link reference definition at the line start pos; returns where the
// pass goes on, or npos.
std::size_t read_link_definition(Document& doc, std::string_view in, std::size_t pos) {
  const std::size_t n = in.size();
  std::size_t i = after_definition_start(in, pos, "[");
  if (i == npos) return npos;
  LinkDefinition definition;
  i = after_label(in, i, definition.label);
  if (i == npos) return npos;

  while (i < n && in[i] == ' ') ++i;
  if (i < n && in[i] == '\n') {
    ++i;
    if (i < n && in[i] == '\r') ++i;
  } else if (i < n && in[i] == '\r') {
    ++i;  // of a CR LF only the CR goes, and the LF stops the destination
  }
  while (i < n && in[i] == ' ') ++i;
  if (i < n && in[i] == '<') ++i;
  const std::size_t destination_begin = i;
  while (i < n && in[i] != ' ' && !is_line_end(in[i])) ++i;
  std::size_t destination_end = i;
  if (destination_end > destination_begin && in[destination_end - 1] == '>') --destination_end;
  if (destination_end == destination_begin) return npos;
  definition.destination = in.substr(destination_begin, destination_end - destination_begin);

  while (i < n && in[i] == ' ') ++i;
  std::size_t end = n;
  if (i < n && is_title_opener(in[i])) {
    if (i + 1 >= n) return npos;
    const std::size_t line_end = line_end_from(in, i + 1);
    std::size_t last = line_end;
    while (last > i + 1 && in[last - 1] == ' ') --last;
    if (last < i + 3 || !is_title_closer(in[last - 1])) return npos;
    definition.title = in.substr(i + 1, last - 1 - (i + 1));
    definition.has_title = true;
    end = removal_end(in, line_end);
  } else if (i < n) {
    if (!is_line_end(in[i])) return npos;
    end = removal_end(in, i);
    // A title may stand on the next line, unless the line end was a CR LF.
    const bool crlf = in[i] == '\r' && i + 1 < n && in[i + 1] == '\n';
    if (!crlf) {
      std::size_t j = end + 1;
      while (j < n && in[j] == ' ') ++j;
      if (j + 1 < n && is_title_opener(in[j])) {
        const std::size_t line_end = line_end_from(in, j + 1);
        std::size_t last = line_end;
        while (last > j + 1 && in[last - 1] == ' ') --last;
        definition.has_title = true;
        if (last >= j + 3 && is_title_closer(in[last - 1])) {
          definition.title = in.substr(j + 1, last - 1 - (j + 1));
          end = removal_end(in, line_end);
        } else {
          // The line stays in the document, and still lends its text.
          const std::size_t title_end = removal_end(in, line_end);
          definition.title = in.substr(j + 1, title_end - (j + 1));
        }
      }
    }
  }
  add_link_definition(doc, definition);
  return end;
}

// Tries a footnote definition at the line start pos; returns where the pass
// goes on (the start of the line that ended it), or npos.
std::size_t read_footnote_definition(Document& doc, std::string_view in, std::size_t pos) {
  const std::size_t n = in.size();
  std::size_t i = after_definition_start(in, pos, "[^");
  if (i == npos) return npos;
  std::string_view label;
  i = after_label(in, i, label);
  if (i == npos) return npos;

  std::string& body = doc.footnote_body;
  body.clear();
  bool blank_pending = false;
  std::size_t line_end = line_end_from(in, i);
  std::string_view first = in.substr(i, line_end - i);
  if (first.find_first_not_of(' ') == npos) {
    blank_pending = true;
  } else if (first[0] == ' ') {
    std::size_t spaces = 0;
    while (spaces < 4 && first[spaces] == ' ') ++spaces;
    body.append(first.substr(spaces));
  } else if (first[0] == '\t') {
    body.append(first);
  } else {
    add_footnote_definition(doc, label, {});
    return i;
  }
  if (!blank_pending && line_end < n) body.push_back('\n');

  std::size_t at = line_end;
  while (at < n) {
    // LF, CR and CR LF each end one line.
    if (in[at] == '\r' && at + 1 < n && in[at + 1] == '\n') ++at;
    ++at;
    if (at >= n) break;
    line_end = line_end_from(in, at);
    const std::string_view line = in.substr(at, line_end - at);
    if (line.find_first_not_of(' ') == npos) {
      blank_pending = true;
      at = line_end;
      continue;
    }
    if (line[0] != ' ') break;
    std::size_t spaces = 0;
    while (spaces < 4 && line[spaces] == ' ') ++spaces;
    if (blank_pending) body.push_back('\n');
    blank_pending = false;
    body.append(line.substr(spaces));
    if (line_end < n) body.push_back('\n');
    at = line_end;
  }
  add_footnote_definition(doc, label, body);
  return at;
}

std::size_t read_definition(Document& doc, std::string_view in, std::size_t pos) {
  if (!may_start_definition(in, pos)) return npos;
  const std::size_t next = read_footnote_definition(doc, in, pos);
  return next != npos ? next : read_link_definition(doc, in, pos);
}



// Where the document text goes: a string of its own, or the input's own
// storage, written behind the reading and never ahead of it.
struct Writer {
  std::string* copy = nullptr;
  char* in_place = nullptr;
  std::size_t size = 0;  // bytes written in place

  void append(const char* p, std::size_t n) {
    if (copy) {
      copy->append(p, n);
    } else {
      std::memmove(in_place + size, p, n);
      size += n;
    }
  }
  void append_spaces(std::size_t n) {
    if (copy) {
      copy->append(n, ' ');
    } else {
      std::memset(in_place + size, ' ', n);
      size += n;
    }
  }
  void push_back(char c) { append(&c, 1); }
  bool empty() const { return copy ? copy->empty() : size == 0; }
  char back() const { return copy ? copy->back() : in_place[size - 1]; }
};

// The pass over input from start on; true when it changed anything, and
// then all of the text has gone to out, with the final LF.
bool rewrite_collecting(Document& doc, std::string_view input, std::size_t start, Writer& out) {
  const std::size_t n = input.size();
  const char* const data = input.data();
  // Without tabs and CRs only definitions change the text.
  const bool only_definitions = std::memchr(data, '\t', n) == nullptr && std::memchr(data, '\r', n) == nullptr;
  // The text is copied from the input in stretches, and only once something changes.
  bool changed = false;
  std::size_t copied = start;  // input before this is in out, changed or not
  const auto copy_up_to = [&](std::size_t end) {
    if (!changed) {
      changed = true;
      if (out.copy) common::reserve_large(*out.copy, n + n / 16 + 1);
    }
    out.append(data + copied, end - copied);
  };
  // A definition starts at a '[' with at most three spaces between it and a
  // line start, or the place where the last definition ended.
  std::size_t anchor = start;
  // Tabs go to the next multiple of four columns, counted from the line
  // start; UTF-8 continuation bytes take no column. The column at
  // column_base is known, and only an LF can start a line between it and the
  // next tab.
  std::size_t column_base = start;
  std::size_t column = 0;
  std::size_t pos = start;
  while (pos < n) {
    const char* hit = data + n;
    if (!only_definitions) {
      hit = common::scan::find_any_of(data + pos, data + n, '[', '\t', '\r');
    } else if (pos != start) {
      // After a '[', the next one is often near.
      hit = common::scan::find_byte(data + pos, data + n, '[');
    } else if (const void* found = std::memchr(data + pos, '[', n - pos)) {
      hit = static_cast<const char*>(found);
    }
    if (hit == data + n) break;
    const auto at = static_cast<std::size_t>(hit - data);
    pos = at + 1;
    if (*hit == '\r') {
      // A CR becomes an LF unless an LF follows or it ends the input.
      copy_up_to(at);
      copied = at + 1;
      if (at + 1 < n && data[at + 1] != '\n') out.push_back('\n');
      column_base = at + 1;
      column = 0;
    } else if (*hit == '\t') {
      std::size_t line = at;
      while (line > column_base && data[line - 1] != '\n') --line;
      if (line > column_base) {
        column_base = line;
        column = 0;
      }
      for (; column_base < at; ++column_base) {
        const auto byte = static_cast<unsigned char>(data[column_base]);
        if (byte < 0x80 || byte >= 0xC0) ++column;
      }
      copy_up_to(at);
      const std::size_t spaces = 4 - column % 4;
      out.append_spaces(spaces);
      column += spaces;
      column_base = copied = at + 1;
    } else {
      std::size_t line = at;
      while (line > anchor && at - line < 3 && data[line - 1] == ' ') --line;
      const bool may_start = line == anchor || data[line - 1] == '\n' || data[line - 1] == '\r';
      const std::size_t next = may_start ? read_definition(doc, input, line) : npos;
      if (next == npos) {
        // No later '[' of the line can start one either.
        if (only_definitions) pos = static_cast<std::size_t>(common::scan::find_byte(data + at, data + n, '\n') - data);
        continue;
      }
      copy_up_to(line);
      pos = copied = anchor = column_base = next;
      column = 0;
    }
  }
  if (!changed) return false;
  copy_up_to(n);
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  return true;
}

// The same, with the definition tables made once every definition is known.
bool rewrite(Document& doc, std::string_view input, std::size_t start, Writer& out) {
  doc.collecting_definitions = true;
  const bool changed = rewrite_collecting(doc, input, start, out);
  index_definitions(doc);
  return changed;
}

std::size_t bom_size(std::string_view input) { return input.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

}  // namespace

std::string_view preprocess(Document& doc, std::string_view input) {
  const std::size_t start = bom_size(input);
  Writer out{&doc.text};
  if (rewrite(doc, input, start, out)) return doc.text;
  if (input.size() == start || input.back() == '\n') return input.substr(start);
  common::reserve_large(doc.text, input.size() - start + 1);
  doc.text.assign(input.substr(start));
  doc.text.push_back('\n');
  return doc.text;
}

std::string_view preprocess_in_place(Document& doc, std::span<char> storage, std::size_t size) {
  const std::size_t n = size;
  char* const base = storage.data();
  // A tab can write three bytes more than it reads: the input moves up by
  // that much for every tab, and four more, so that the writing stays four
  // bytes behind the reading, which looks back up to four bytes.
  std::size_t tabs = 0;
  for (const char* p = base; (p = static_cast<const char*>(std::memchr(p, '\t', base + n - p))) != nullptr; ++p)
    ++tabs;
  const std::size_t lead = tabs == 0 ? 0 : 3 * tabs + 4;
  // And one byte after the input, for the final LF. Without room for both,
  // the document text is a copy after all.
  if (storage.size() < n + lead + 1) return preprocess(doc, {base, n});
  doc.input_rewritten = true;
  if (lead > 0) std::memmove(base + lead, base, n);
  const std::string_view input(base + lead, n);
  const std::size_t start = bom_size(input);
  Writer out{nullptr, base};
  if (rewrite(doc, input, start, out)) return {base, out.size};
  // Unchanged, so without tabs: the input is where it was.
  if (n == start || input.back() == '\n') return input.substr(start);
  base[n] = '\n';
  return {base + start, n + 1 - start};
}

}  // namespace markdown
