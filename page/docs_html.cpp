#include "page/docs_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/unicode.h"
#include "page/escape.h"
#include "page/highlight.h"

namespace page {
namespace {

// rustdoc's Markdown: smart punctuation and footnotes here, the rest as
// extensions. Raw HTML never reaches the writer (it becomes text below), so
// "unsafe" only keeps link destinations as written, as rustdoc does; the
// page's Content-Security-Policy is what keeps a javascript: link inert.
constexpr int parse_options = CMARK_OPT_SMART | CMARK_OPT_FOOTNOTES;
constexpr int render_options = parse_options | CMARK_OPT_UNSAFE;
constexpr const char* extension_names[] = {"table", "strikethrough", "tasklist"};

struct NodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct ParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

std::string_view literal_of(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text == nullptr ? std::string_view() : std::string_view(text);
}

void set_literal(cmark_node* node, std::string_view text) { cmark_node_set_literal(node, std::string(text).c_str()); }

cmark_node* text_node(std::string_view text) {
  cmark_node* node = cmark_node_new(CMARK_NODE_TEXT);
  set_literal(node, text);
  return node;
}

cmark_node* custom_node(cmark_node_type type, const std::string& on_enter, const std::string& on_exit) {
  cmark_node* node = cmark_node_new(type);
  cmark_node_set_on_enter(node, on_enter.c_str());
  cmark_node_set_on_exit(node, on_exit.c_str());
  return node;
}

// Moves the children of `from` to the end of `to`.
void move_children(cmark_node* from, cmark_node* to) {
  while (cmark_node* child = cmark_node_first_child(from)) {
    cmark_node_unlink(child);
    cmark_node_append_child(to, child);
  }
}

// Our own inline HTML. An inline node of raw HTML, not a custom one: a table
// cell refuses custom inlines, and the author's raw HTML is text by now.
cmark_node* html_inline_node(const std::string& html) {
  cmark_node* node = cmark_node_new(CMARK_NODE_HTML_INLINE);
  set_literal(node, html);
  return node;
}

// A parent that refuses the new node keeps the old one, rather than losing
// it (and the new one) from the tree.
void replace_and_free(cmark_node* old_node, cmark_node* new_node) {
  if (cmark_node_replace(old_node, new_node) == 0) {
    cmark_node_free(new_node);
    return;
  }
  cmark_node_free(old_node);
}

// The text of a node's inlines: text, code, breaks as spaces.
void append_plain_text(cmark_node* node, std::string& out) {
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
    switch (cmark_node_get_type(child)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE: out += literal_of(child); break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: out += ' '; break;
      default: append_plain_text(child, out); break;
    }
  }
}

bool is_rust_info(std::string_view info) {
  // rustdoc's attributes of a Rust code block.
  static constexpr std::string_view attributes[] = {
      "rust",        "ignore",      "should_panic", "no_run",      "compile_fail",     "test_harness",
      "edition2015", "edition2018", "edition2021",  "edition2024", "standalone_crate",
  };
  std::size_t from = 0;
  while (from <= info.size()) {
    std::size_t to = info.find_first_of(", \t", from);
    if (to == std::string_view::npos) to = info.size();
    const std::string_view token = info.substr(from, to - from);
    bool known = token.empty() || token.starts_with("ignore-");
    for (const std::string_view a : attributes) known = known || token == a;
    if (!known) return false;
    from = to + 1;
  }
  return true;
}

// A doc-test line rustdoc hides ("# " or "#" alone after the indent), with
// its indent taken off.
bool hidden_test_line(std::string_view rest) { return rest.starts_with("# ") || rest == "#" || rest == "#\n"; }

// A Rust code block, coloured, with its hidden doc-test lines wrapped.
std::string rust_code_html(std::string_view code, bool& any_hidden) {
  std::string shown;
  std::vector<bool> hidden;
  std::size_t at = 0;
  while (at < code.size()) {
    const std::size_t nl = code.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    const std::string_view line = code.substr(at, end - at);
    std::size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    const std::string_view rest = line.substr(indent);
    const bool hide = hidden_test_line(rest);
    shown += line.substr(0, indent);
    // "##" shows as "#": how a line that starts with "#" is written.
    shown += hide ? rest.substr(rest.starts_with("# ") ? 2 : 1) : rest.starts_with("##") ? rest.substr(1) : rest;
    hidden.push_back(hide);
    any_hidden = any_hidden || hide;
    at = end;
  }
  std::string out = "<pre><code class=\"language-rust\">";
  append_highlighted_rust(shown, out, hidden);
  out += "</code></pre>\n";
  return out;
}

// Destinations that are addresses, not names: a scheme ("https:", not
// "crate::"), an absolute or query path, or nothing.
bool is_address(std::string_view dest) {
  // "/crate/struct.Foo.html" is rustdoc's layout from the top of a site.
  const std::string_view path = dest.substr(0, dest.find('#'));
  if (dest.starts_with("/") && !dest.starts_with("//") && path.ends_with(".html")) return false;
  if (dest.empty() || dest[0] == '/' || dest[0] == '?') return true;
  const std::size_t colon = dest.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (colon + 1 < dest.size() && dest[colon + 1] == ':') return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = dest[i];
    const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '+' || c == '-' || c == '.';
    if (!scheme_char) return false;
  }
  return true;
}

struct Walk {
  std::string_view source;
  const DocsPlace& place;
  const LinkResolver& resolve;
  PageIds& ids;
  DocsOutput& result;
  std::string_view neighbours;
  std::unordered_set<cmark_node*> bracket_texts_done;  // a text is looked at once
};

std::size_t source_line(const Walk& walk, cmark_node* node) {
  for (cmark_node* at = node; at != nullptr; at = cmark_node_parent(at)) {
    const int line = cmark_node_get_start_line(at);
    if (line > 0) return walk.place.first_line + static_cast<std::size_t>(line) - 1;
  }
  return walk.place.first_line;
}

LinkAnswer ask(Walk& walk, std::string_view dest, cmark_node* node) {
  if (!walk.resolve) return {};
  LinkAnswer answer = walk.resolve(dest, walk.place);
  if (answer.outcome != LinkOutcome::Left) {
    walk.result.links.push_back(
        {std::string(dest), answer.href, source_line(walk, node), answer.outcome == LinkOutcome::Resolved});
  }
  return answer;
}

// `[` + written + `]` in the source, not as `\[`: the parsed text no
// longer tells an escaped bracket from a bare one.
bool written_in_brackets(std::string_view source, std::string_view open, std::string_view written,
                         std::string_view close) {
  const std::string wanted = std::string(open) + std::string(written) + std::string(close);
  for (std::size_t at = source.find(wanted); at != std::string_view::npos; at = source.find(wanted, at + 1)) {
    if (at == 0 || source[at - 1] != '\\') return true;
  }
  return false;
}

// A bracket pair that the parser left as text: `[` in `open_node` at
// `open`, its `]` in `close_node` at `close`; the text between as the
// source wrote it (code in backticks), and whether it is text and code only.
struct Brackets {
  cmark_node* open_node = nullptr;
  std::size_t open = 0;
  cmark_node* close_node = nullptr;
  std::size_t close = 0;
  std::string inner;
  bool plain = true;
};

// The `]` for the `[` at `open`, on the same line; false when another `[`
// or something other than text, code or emphasis comes first.
bool find_close(cmark_node* node, std::size_t open, Brackets& b) {
  b = Brackets{node, open, nullptr, 0, {}, true};
  const std::string_view first = literal_of(node);
  const std::size_t stop = first.find_first_of("[]", open + 1);
  if (stop != std::string_view::npos) {
    if (first[stop] == '[') return false;
    b.close_node = node;
    b.close = stop;
    b.inner = first.substr(open + 1, stop - open - 1);
    return true;
  }
  b.inner = first.substr(open + 1);
  for (cmark_node* at = cmark_node_next(node); at != nullptr; at = cmark_node_next(at)) {
    switch (cmark_node_get_type(at)) {
      case CMARK_NODE_TEXT: {
        const std::string_view text = literal_of(at);
        const std::size_t end = text.find_first_of("[]");
        if (end == std::string_view::npos) {
          b.inner += text;
          continue;
        }
        if (text[end] == '[') return false;
        b.inner += text.substr(0, end);
        b.close_node = at;
        b.close = end;
        return true;
      }
      case CMARK_NODE_CODE:
        b.inner += '`';
        b.inner += literal_of(at);
        b.inner += '`';
        continue;
      case CMARK_NODE_EMPH:
      case CMARK_NODE_STRONG:
        b.plain = false;
        append_plain_text(at, b.inner);
        continue;
      default:
        // The extension's node kind has no public constant, only its name.
        if (std::string_view(cmark_node_get_type_string(at)) == "strikethrough") {
          b.plain = false;
          append_plain_text(at, b.inner);
          continue;
        }
        return false;
    }
  }
  return false;
}

// Makes the bracketed text a link to href; `consumed` is how much of the
// closing text after `]` goes with it ("[]" or "[label]"). The node where
// the text after the link goes on.
cmark_node* make_link(const Brackets& b, std::size_t consumed, const std::string& href) {
  cmark_node* link = cmark_node_new(CMARK_NODE_LINK);
  cmark_node_set_url(link, href.c_str());
  const std::string opening(literal_of(b.open_node));
  if (cmark_node_insert_after(b.open_node, link) == 0) {
    // Where the parent takes no link, the text stays as it is.
    cmark_node_free(link);
    return nullptr;
  }
  if (b.close_node == b.open_node) {
    cmark_node_append_child(link, text_node(std::string_view(opening).substr(b.open + 1, b.close - b.open - 1)));
    cmark_node* after = text_node(std::string_view(opening).substr(b.close + 1 + consumed));
    cmark_node_insert_after(link, after);
    set_literal(b.open_node, std::string_view(opening).substr(0, b.open));
    return after;
  }
  cmark_node_append_child(link, text_node(std::string_view(opening).substr(b.open + 1)));
  set_literal(b.open_node, std::string_view(opening).substr(0, b.open));
  while (cmark_node_next(link) != b.close_node) {
    cmark_node* moved = cmark_node_next(link);
    cmark_node_unlink(moved);
    cmark_node_append_child(link, moved);
  }
  const std::string closing(literal_of(b.close_node));
  cmark_node_append_child(link, text_node(std::string_view(closing).substr(0, b.close)));
  set_literal(b.close_node, std::string_view(closing).substr(b.close + 1 + consumed));
  return b.close_node;
}

// What follows a `]`: "[]" (the text is the name), "[label]" (the label is),
// or nothing of that kind. Returns the length taken and sets `label`.
std::size_t reference_after(std::string_view rest, std::string_view& label) {
  if (rest.starts_with("[]")) return 2;
  if (!rest.starts_with("[")) return 0;
  const std::size_t end = rest.find_first_of("[]", 1);
  if (end == std::string_view::npos || rest[end] != ']' || end == 1) return 0;
  label = rest.substr(1, end - 1);
  return end + 1;
}

// A reference label as CommonMark matches it: case and runs of white
// space do not count.
std::string label_key(std::string_view label) {
  std::string key;
  bool space = false;
  for (const char c : label) {
    if (c == ' ' || c == '\t' || c == '\n') {
      space = !key.empty();
      continue;
    }
    if (space) key += ' ';
    space = false;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// The destination of `[label]: dest` in the neighbouring doc blocks, or
// empty: lines of up to three spaces' indent, the label, a colon, the
// destination (in <> or up to white space).
std::string neighbour_definition(std::string_view neighbours, std::string_view label) {
  const std::string wanted = label_key(label);
  std::size_t at = 0;
  while (at < neighbours.size()) {
    const std::size_t nl = neighbours.find('\n', at);
    std::string_view line = neighbours.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? neighbours.size() : nl + 1;
    std::size_t indent = 0;
    while (indent < line.size() && indent < 4 && line[indent] == ' ') ++indent;
    if (indent > 3 || indent >= line.size() || line[indent] != '[') continue;
    const std::size_t close = line.find("]:", indent);
    if (close == std::string_view::npos || label_key(line.substr(indent + 1, close - indent - 1)) != wanted) continue;
    std::string_view dest = line.substr(close + 2);
    while (!dest.empty() && (dest.front() == ' ' || dest.front() == '\t')) dest.remove_prefix(1);
    if (dest.starts_with("<")) {
      const std::size_t end = dest.find('>');
      if (end != std::string_view::npos) return std::string(dest.substr(1, end - 1));
    }
    return std::string(dest.substr(0, dest.find_first_of(" \t")));
  }
  return {};
}

// The brackets in a text node and the inlines after it that rustdoc would
// read as links to items.
void link_brackets(Walk& walk, cmark_node* node) {
  std::size_t from = 0;
  while (node != nullptr) {
    if (from == 0 && !walk.bracket_texts_done.insert(node).second) return;
    const std::string_view text = literal_of(node);
    const std::size_t open = text.find('[', from);
    if (open == std::string_view::npos) return;
    Brackets b;
    if (!find_close(node, open, b)) {
      from = open + 1;
      continue;
    }
    const std::string_view rest = literal_of(b.close_node).substr(b.close + 1);
    if (rest.starts_with("(")) {
      from = open + 1;
      continue;
    }
    std::string_view label;
    const std::size_t consumed = reference_after(rest, label);
    const bool full = consumed > 2;
    const bool written = full ? written_in_brackets(walk.source, "][", label, "]")
                              : written_in_brackets(walk.source, "[", b.inner, "]");
    // A definition in a neighbouring block names the destination; else the
    // text itself is the path.
    std::string name = neighbour_definition(walk.neighbours, full ? label : std::string_view(b.inner));
    const bool defined = !name.empty();
    if (!defined) name = full ? std::string(label) : b.inner;
    if ((!full && !b.plain && !defined) || !written) {
      from = open + 1;
      continue;
    }
    const LinkAnswer answer = ask(walk, name, node);
    if (answer.outcome != LinkOutcome::Resolved) {
      from = open + 1;
      continue;
    }
    node = make_link(b, consumed, answer.href);
    from = 0;
  }
}

bool inside_link(cmark_node* node) {
  for (cmark_node* at = cmark_node_parent(node); at != nullptr; at = cmark_node_parent(at)) {
    if (cmark_node_get_type(at) == CMARK_NODE_LINK || cmark_node_get_type(at) == CMARK_NODE_IMAGE) return true;
  }
  return false;
}

void change_link(Walk& walk, cmark_node* link) {
  const char* url = cmark_node_get_url(link);
  const std::string_view dest = url == nullptr ? std::string_view() : std::string_view(url);
  if (is_address(dest)) return;
  const LinkAnswer answer = ask(walk, dest, link);
  if (answer.outcome == LinkOutcome::Resolved) {
    cmark_node_set_url(link, answer.href.c_str());
  } else if (answer.outcome == LinkOutcome::Unresolved) {
    // Its text stays; a link to nowhere does not.
    while (cmark_node* child = cmark_node_first_child(link)) {
      cmark_node_unlink(child);
      cmark_node_insert_before(link, child);
    }
    cmark_node_unlink(link);
    cmark_node_free(link);
  }
}

void change_heading(Walk& walk, cmark_node* heading) {
  std::string text;
  append_plain_text(heading, text);
  const std::string level = std::to_string(cmark_node_get_heading_level(heading));
  cmark_node* custom = custom_node(CMARK_NODE_CUSTOM_BLOCK,
                                   "<h" + level + " id=\"" + unique_id(walk.ids, slug(text), 1) + "\">", "</h" + level + ">");
  move_children(heading, custom);
  replace_and_free(heading, custom);
}

void change_code_block(cmark_node* block, DocsOutput& result) {
  const char* info = cmark_node_get_fence_info(block);
  if (!is_rust_info(info == nullptr ? "" : info)) return;
  replace_and_free(block, custom_node(CMARK_NODE_CUSTOM_BLOCK, rust_code_html(literal_of(block), result.hidden_lines), ""));
}

// Footnotes, numbered in the order of their first reference, written after
// the block as rustdoc writes them; a note never referred to is left out.
// The parser has done the numbering: a reference's literal is its note's
// number, and the definitions it kept stand at the end in that order.
void change_footnotes(Walk& walk, cmark_node* document, const std::vector<cmark_node*>& references,
                      const std::vector<cmark_node*>& definitions) {
  struct Note {
    std::string id;      // of the note
    std::string ref_id;  // of its first reference
  };
  std::vector<Note> notes(definitions.size());
  for (cmark_node* reference : references) {
    const std::string number(literal_of(reference));
    const std::size_t n = static_cast<std::size_t>(std::strtoul(number.c_str(), nullptr, 10));
    if (n == 0 || n > notes.size()) continue;
    Note& note = notes[n - 1];
    if (note.id.empty()) note.id = unique_id(walk.ids, "fn" + number);
    const std::string ref_id = unique_id(walk.ids, "fnref" + number);
    if (note.ref_id.empty()) note.ref_id = ref_id;
    replace_and_free(reference, html_inline_node("<sup id=\"" + ref_id + "\"><a href=\"#" + note.id +
                                                 "\" rel=\"footnote\">" + number + "</a></sup>"));
  }
  for (cmark_node* definition : definitions) cmark_node_unlink(definition);
  if (notes.empty()) return;
  cmark_node* section = custom_node(CMARK_NODE_CUSTOM_BLOCK, "<div class=\"footnotes\"><hr>\n<ol>", "</ol>\n</div>");
  for (std::size_t n = 0; n < notes.size(); ++n) {
    if (notes[n].id.empty()) notes[n].id = notes[n].ref_id = unique_id(walk.ids, "fn" + std::to_string(n + 1));
    cmark_node* item = custom_node(CMARK_NODE_CUSTOM_BLOCK, "<li id=\"" + notes[n].id + "\">", "</li>");
    cmark_node_append_child(section, item);
    move_children(definitions[n], item);
    cmark_node_free(definitions[n]);
    const std::string back = "&nbsp;<a href=\"#" + notes[n].ref_id + "\" rev=\"footnote\">&#8617;</a>";
    cmark_node* last = nullptr;
    for (cmark_node* child = cmark_node_first_child(item); child != nullptr; child = cmark_node_next(child)) last = child;
    if (last != nullptr && cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH) {
      cmark_node_append_child(last, html_inline_node(back));
    } else {
      cmark_node_append_child(item, custom_node(CMARK_NODE_CUSTOM_BLOCK, "<p>" + back + "</p>", ""));
    }
  }
  cmark_node_append_child(document, section);
}

std::string first_sentence_of(cmark_node* paragraph) {
  std::string text;
  append_plain_text(paragraph, text);
  std::size_t end = 0;
  while ((end = text.find('.', end)) != std::string::npos) {
    ++end;
    if (end == text.size() || text[end] == ' ') break;
  }
  return escaped(std::string_view(text).substr(0, end == std::string::npos ? text.size() : end));
}

cmark_llist* attach_extensions(cmark_parser* parser) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  for (const char* name : extension_names) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  return cmark_parser_get_syntax_extensions(parser);
}

// cmark-gfm drops the text of a `[^` whose `]` comes after a line break
// ("[^a\nb]" renders "[^]") and can cut a character in two doing so. Such a
// bracket is no footnote reference (a label holds no line break), so its
// `[` is escaped before parsing: the text stays as written, as rustdoc
// shows it. Left alone in code spans and in fenced or indented lines, where
// an escape would show.
std::string without_broken_footnote_brackets(std::string_view markdown) {
  std::string out;
  std::size_t copied = 0;
  bool fenced = false;
  std::size_t code_run = 0;  // the backticks that opened the code span we are in, 0 when none
  // Where the paragraph at hand ends, and up to where a run of each length
  // was found to have no closing run: each looked for once, not at every run.
  std::size_t paragraph_end = 0;
  std::size_t unclosed_until[16] = {};
  std::size_t line_start = 0;
  for (std::size_t at = 0; at < markdown.size(); ++at) {
    if (at == line_start) {
      std::size_t indent = 0;
      while (at + indent < markdown.size() && markdown[at + indent] == ' ') ++indent;
      const std::string_view rest = markdown.substr(at + indent);
      if (indent < 4 && (rest.starts_with("```") || rest.starts_with("~~~"))) fenced = !fenced;
      const std::size_t nl = markdown.find('\n', at);
      const std::size_t next = nl == std::string_view::npos ? markdown.size() : nl + 1;
      if (rest.empty() || rest.front() == '\n') code_run = 0;  // a code span ends with its paragraph
      if (fenced || indent >= 4 || rest.starts_with("```") || rest.starts_with("~~~")) {
        line_start = next;
        at = next - 1;
        continue;
      }
      line_start = next;
    }
    if (markdown[at] == '`' && (at == 0 || markdown[at - 1] != '\\')) {
      std::size_t run = 1;
      while (at + run < markdown.size() && markdown[at + run] == '`') ++run;
      if (code_run == 0 && (run >= std::size(unclosed_until) || unclosed_until[run] <= at)) {
        // A run opens a code span only if one as long closes it in the paragraph.
        if (paragraph_end <= at) paragraph_end = std::min(markdown.find("\n\n", at), markdown.size());
        if (run < std::size(unclosed_until)) unclosed_until[run] = paragraph_end;  // unless found below
        for (std::size_t k = markdown.find('`', at + run); k < paragraph_end; k = markdown.find('`', k)) {
          std::size_t other = 1;
          while (k + other < markdown.size() && markdown[k + other] == '`') ++other;
          if (other == run) {
            code_run = run;
            if (run < std::size(unclosed_until)) unclosed_until[run] = 0;
            break;
          }
          k += other;
        }
      } else if (code_run == run) {
        code_run = 0;
      }
      at += run - 1;
      continue;
    }
    if (code_run != 0) continue;
    if (markdown[at] != '[' || at + 1 >= markdown.size() || markdown[at + 1] != '^') continue;
    if (at > 0 && markdown[at - 1] == '\\') continue;
    // Another `[^` inside counts with it: once the inner one is escaped,
    // the `]` closes this one.
    const std::size_t close = markdown.find(']', at + 2);
    if (close == std::string_view::npos) continue;
    if (markdown.substr(at + 2, close - at - 2).find('\n') == std::string_view::npos) continue;
    out.append(markdown.substr(copied, at - copied));
    out += '\\';
    copied = at;
  }
  if (out.empty()) return {};
  out.append(markdown.substr(copied));
  return out;
}

// A doc block parsed; `text` is what was parsed, the block or its guarded copy.
struct ParsedDocs {
  std::string guarded;
  std::string_view text;
  std::unique_ptr<cmark_parser, ParserFree> parser;
  cmark_llist* extensions = nullptr;
  std::unique_ptr<cmark_node, NodeFree> document;
};

void parse_docs(std::string_view markdown, ParsedDocs& parsed) {
  parsed.guarded = without_broken_footnote_brackets(markdown);
  parsed.text = parsed.guarded.empty() ? markdown : std::string_view(parsed.guarded);
  parsed.parser.reset(cmark_parser_new(parse_options));
  parsed.extensions = attach_extensions(parsed.parser.get());
  cmark_parser_feed(parsed.parser.get(), parsed.text.data(), parsed.text.size());
  parsed.document.reset(cmark_parser_finish(parsed.parser.get()));
}

}  // namespace

bool has_hidden_lines(std::string_view markdown) {
  // Only a line that starts with "#" can be one.
  bool may = false;
  for (std::size_t at = 0; !may && at < markdown.size();) {
    std::size_t nl = markdown.find('\n', at);
    if (nl == std::string_view::npos) nl = markdown.size();
    const std::size_t first = markdown.find_first_not_of(" \t", at);
    may = first < nl && markdown[first] == '#';
    at = nl + 1;
  }
  if (!may) return false;
  ParsedDocs parsed;
  parse_docs(markdown, parsed);
  bool hidden = false;
  cmark_iter* iter = cmark_iter_new(parsed.document.get());
  for (cmark_event_type event; !hidden && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_CODE_BLOCK) continue;
    const char* info = cmark_node_get_fence_info(node);
    if (!is_rust_info(info == nullptr ? "" : info)) continue;
    const std::string_view code = literal_of(node);
    for (std::size_t at = 0; !hidden && at < code.size();) {
      std::size_t end = code.find('\n', at);
      end = end == std::string_view::npos ? code.size() : end + 1;
      const std::string_view line = code.substr(at, end - at);
      hidden = hidden_test_line(line.substr(std::min(line.size(), line.find_first_not_of(" \t"))));
      at = end;
    }
  }
  cmark_iter_free(iter);
  return hidden;
}

void append_docs_html(std::string_view markdown, const DocsPlace& place, const LinkResolver& resolve, PageIds& ids,
                      std::string& out, DocsOutput& result, std::string_view neighbours) {
  ParsedDocs parsed;
  parse_docs(markdown, parsed);
  markdown = parsed.text;
  cmark_llist* extensions = parsed.extensions;
  std::unique_ptr<cmark_node, NodeFree> document = std::move(parsed.document);

  // The nodes to change, gathered first: the tree changes under them.
  std::vector<cmark_node*> texts, links, headings, code_blocks, raw_blocks, raw_inlines, references, definitions;
  cmark_node* first_paragraph = nullptr;
  {
    cmark_iter* iter = cmark_iter_new(document.get());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      if (event != CMARK_EVENT_ENTER) continue;
      cmark_node* node = cmark_iter_get_node(iter);
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
          if (literal_of(node).find('[') != std::string_view::npos) texts.push_back(node);
          break;
        case CMARK_NODE_LINK: links.push_back(node); break;
        case CMARK_NODE_HEADING: headings.push_back(node); break;
        case CMARK_NODE_CODE_BLOCK: code_blocks.push_back(node); break;
        case CMARK_NODE_HTML_BLOCK: raw_blocks.push_back(node); break;
        case CMARK_NODE_HTML_INLINE: raw_inlines.push_back(node); break;
        case CMARK_NODE_FOOTNOTE_REFERENCE: references.push_back(node); break;
        case CMARK_NODE_FOOTNOTE_DEFINITION: definitions.push_back(node); break;
        case CMARK_NODE_PARAGRAPH:
          if (first_paragraph == nullptr) first_paragraph = node;
          break;
        default: break;
      }
    }
    cmark_iter_free(iter);
  }

  Walk walk{markdown, place, resolve, ids, result, neighbours, {}};
  for (cmark_node* link : links) change_link(walk, link);
  // A text node split into a link goes on in new nodes of its own; each
  // later node gathered is still whole.
  for (cmark_node* text : texts)
    if (!inside_link(text)) link_brackets(walk, text);
  result.raw_html = raw_inlines.size() + raw_blocks.size();
  for (cmark_node* raw : raw_inlines) replace_and_free(raw, text_node(literal_of(raw)));
  for (cmark_node* raw : raw_blocks) {
    std::string_view html = literal_of(raw);
    while (html.ends_with('\n')) html.remove_suffix(1);
    replace_and_free(raw, custom_node(CMARK_NODE_CUSTOM_BLOCK, "<p>" + escaped(html) + "</p>", ""));
  }
  for (cmark_node* block : code_blocks) change_code_block(block, result);
  // Headings after the links: an id is made of the text a reader sees.
  for (cmark_node* heading : headings) change_heading(walk, heading);
  change_footnotes(walk, document.get(), references, definitions);
  if (first_paragraph != nullptr) result.first_sentence = first_sentence_of(first_paragraph);

  char* html = cmark_render_html(document.get(), render_options, extensions);
  const std::string_view written(html);
  if (common::is_valid_utf8(written)) {
    out += written;
  } else {
    // Should the parser still cut a character in two somewhere, the page
    // stays UTF-8.
    for (std::string_view rest = written; !rest.empty();) {
      const std::size_t valid = common::valid_utf8_prefix(rest);
      out += rest.substr(0, valid);
      if (valid == rest.size()) break;
      out += "\xEF\xBF\xBD";
      rest.remove_prefix(valid + 1);
    }
  }
  std::free(html);
}

}  // namespace page
