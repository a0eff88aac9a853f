// Links, images and footnote references: everything that starts at '['.
#include "markdown/inline.h"

namespace markdown {
namespace {

// What a link points to, with the bytes still as written.
struct Target {
  std::string_view destination;
  std::string_view title;
  // An inline link starts at 1 and adds 1 each for a non-empty destination and title, while a
  // reference gets a flat 2.
  int depth = 0;           // of the link text, beyond the region's
  std::size_t end = npos;  // one past the link's last byte
};

// The inline form, from the '(' at open.
bool inline_target(Attempt& a, std::size_t open, Target& target) {
  Region& region = a.region;
  const std::string_view text = a.text();
  const std::size_t begin = seek(region, Seek::non_blank, open + 1);
  if (begin == npos) return false;
  // Balanced parentheses belong to the destination: in [x](a(b)c) the ')' after b is matched, so
  // the search ends at the last one.
  const std::size_t paren = find_unbalanced_paren(region, begin);
  // A quote after the parenthesis would not count.
  const std::size_t quote = seek(region, Seek::quote_after_blank, begin, paren);
  // npos is the largest value, so the minimum is npos only when neither byte was found.
  std::size_t end = std::min(paren, quote);
  if (end == npos) return false;
  std::size_t title_begin = 0;
  std::size_t title_end = 0;
  target.end = end + 1;
  if (is_quote(text[end])) {
    title_begin = end + 1;
    // The ')' is sought only past a second quote of the same kind, so one inside the title does
    // not end the link, as in [x](u "a) b").
    const std::size_t other =
        seek(region, text[end] == '"' ? Seek::double_quote : Seek::single_quote, title_begin);
    if (other == npos) return false;
    const std::size_t close = seek(region, Seek::unescaped_paren, other + 1);
    if (close == npos) return false;
    target.end = close + 1;
    // The other quote stands before close, so the title ends at or after it.
    RegionIndex& index = region_index(region);
    // The step back over blanks is remembered for its ')', so further attempts that reach the same
    // ')' do not walk the same blanks again.
    if (index.title_close != close) {
      index.title_close = close;
      index.title_last = close - 1;
      while (is_blank_byte(text[index.title_last])) --index.title_last;
    }
    // The title runs to the last quote before the ')', not to the second: "a "b" c" gives a "b" c.
    // Either kind of quote may stand there.
    title_end = index.title_last;
    if (!is_quote(text[title_end])) {
      // Not a title after all: it belongs to the destination.
      title_begin = title_end = 0;
      // In (u "a" b) the last non-blank byte is b, so the destination becomes u "a" b and the
      // title stays empty.
      end = close;
    }
  }
  std::size_t destination_end = end;
  std::size_t destination_begin = begin;
  while (destination_end > destination_begin && is_blank_byte(text[destination_end - 1])) --destination_end;
  // One byte cannot be both '<' and '>', so at least two are here and the narrowed range cannot
  // cross; <> leaves an empty destination.
  if (destination_end > destination_begin && text[destination_begin] == '<' &&
      text[destination_end - 1] == '>') {
    ++destination_begin;
    --destination_end;
  }
  target.destination = text.substr(destination_begin, destination_end - destination_begin);
  target.title = text.substr(title_begin, title_end - title_begin);
  target.depth = 1 + (target.destination.empty() ? 0 : 1) + (target.title.empty() ? 0 : 1);
  return true;
}

// A label made from link text: a line feed counts as a space, and goes
// altogether after a space.
std::string text_label(std::string_view text) {
  // Both "a\nb" and "a \nb" become "a b", but two line feeds in a row give two spaces, since only
  // a space before one drops it.
  std::string label;
  label.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      label.push_back(text[i]);
    } else if (i == 0 || text[i - 1] != ' ') {
      label.push_back(' ');
    }
  }
  return label;
}

// Remembers the last label looked up by its place in the region, a failed lookup included, so
// attempts that arrive at the same label share one lookup.
const LinkDefinition* label_definition(Attempt& a, std::size_t begin, std::size_t end) {
  RegionIndex& index = region_index(a.region);
  if (index.label_begin == begin && index.label_end == end) return index.label_definition;
  index.label_begin = begin;
  index.label_end = end;
  // Definition labels hold no ']' and no line feed; text with one never matches.
  const std::string_view label = a.text().substr(begin, end - begin);
  index.label_definition = label.find('\n') == npos ? find_link_definition(a.ctx.doc, label) : nullptr;
  return index.label_definition;
}

// Looks up the link text itself as a label. Text holding a ']' is refused before any lookup or
// copy.
const LinkDefinition* text_definition(Attempt& a, std::size_t begin, std::size_t end) {
  const std::size_t bracket = seek(a.region, Seek::close_bracket, begin);
  if (bracket != npos && bracket < end) return nullptr;
  const std::string_view shown = a.text().substr(begin, end - begin);
  if (shown.find('\n') == npos) return find_link_definition(a.ctx.doc, shown);
  return find_link_definition(a.ctx.doc, text_label(shown));
}

// Leaves target.end alone, because only the caller knows which bracket ends the reference.
bool reference_target(const LinkDefinition* definition, Target& target) {
  if (definition == nullptr) return false;
  target.destination = definition->destination;
  target.title = definition->has_title ? definition->title : std::string_view();
  target.depth = 2;
  return true;
}

void append_number(std::string& out, int number) { out.append(std::to_string(number)); }

// Nothing is written until the number is known, so a refusal leaves the output as it was. Number 2
// gives <sup id="fnref2"><a href="#fn2" rel="footnote">2</a></sup>.
std::size_t try_footnote_reference(Attempt& a) {
  Region& region = a.region;
  const std::size_t close = find_closing(region, ClosingTarget::close_bracket, a.pos + 1);
  // The label starts after "[^", so a close at a.pos + 2 is the empty [^].
  if (close == npos || close == a.pos + 2) return npos;
  const std::size_t bracket = seek(region, Seek::close_bracket, a.pos + 2);
  // find_closing passes over bracket groups, so an earlier ']' means the label holds one itself,
  // as in [^a[b] c], and is refused.
  if (bracket < close) return npos;
  const int number = reference_footnote(a.ctx.doc, a.text().substr(a.pos + 2, close - a.pos - 2));
  if (number == 0) return npos;
  a.out.append("<sup id=\"fnref");
  append_number(a.out, number);
  a.out.append("\"><a href=\"#fn");
  append_number(a.out, number);
  a.out.append("\" rel=\"footnote\">");
  append_number(a.out, number);
  a.out.append("</a></sup>");
  return close + 1;
}

void append_title(std::string& out, std::string_view title) {
  if (title.empty()) return;
  out.append(" title=\"");
  escape_text(out, title);
  out.push_back('"');
}

}  // namespace

// The result views either text or storage, so both must outlive it. A backslash pair gives one
// backslash, and a single one at the very end is dropped.
std::string_view remove_backslashes(std::string_view text, std::string& storage) {
  std::size_t i = text.find('\\');
  if (i == npos) return text;
  storage.assign(text, 0, i);
  for (; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    if (i < text.size()) storage.push_back(text[i]);
  }
  return storage;
}

std::size_t try_bracket(Attempt& a) {
  const std::string_view text = a.text();
  // A '^' settles the form: a failed footnote is not tried again as a link or image.
  if (a.pos + 1 < text.size() && text[a.pos + 1] == '^') return try_footnote_reference(a);
  const bool image = a.has_preceding() && a.preceding() == '!';
  const std::size_t text_begin = a.pos + 1;
  const std::size_t text_end = text_begin < text.size() && text[text_begin] == ']'
                                   ? text_begin
                                   : find_closing(a.region, ClosingTarget::close_bracket, text_begin);
  if (text_end == npos) return npos;

  Target target;
  // Blanks may stand before the '(' or '['. Once either follows, a failure there refuses the whole
  // attempt instead of falling back to the text as label.
  const std::size_t after = seek(a.region, Seek::non_blank, text_end + 1);
  if (after != npos && text[after] == '(') {
    if (!inline_target(a, after, target)) return npos;
  } else if (after != npos && text[after] == '[') {
    const std::size_t label_end = seek(a.region, Seek::close_bracket, after + 1);
    if (label_end == npos) return npos;
    // [x][] looks up x, and [x][y] looks up y.
    const LinkDefinition* definition = label_end == after + 1
                                           ? text_definition(a, text_begin, text_end)
                                           : label_definition(a, after + 1, label_end);
    if (!reference_target(definition, target)) return npos;
    target.end = label_end + 1;
  } else {
    if (!reference_target(text_definition(a, text_begin, text_end), target)) return npos;
    // The blanks passed in looking for '(' or '[' are not consumed.
    target.end = text_end + 1;
  }

  std::string storage;
  // Only the destination loses its backslashes; the title is written with them.
  const std::string_view destination = remove_backslashes(target.destination, storage);
  const std::string_view shown = text.substr(text_begin, text_end - text_begin);
  if (image) {
    // The '!' is plain text already written; it goes even when the image is refused.
    a.out.pop_back();
    // An image needs a destination, whereas a link without one is still written, with an empty
    // href.
    if (destination.empty()) return npos;
    a.out.append("<img src=\"");
    escape_url(a.out, destination);
    a.out.append("\" alt=\"");
    // The alt text is the source between the brackets, escaped but not parsed for inline markup.
    escape_text(a.out, shown);
    a.out.push_back('"');
    append_title(a.out, target.title);
    a.out.append("/>");
    return target.end;
  }
  a.out.append("<a href=\"");
  escape_url(a.out, destination);
  a.out.push_back('"');
  append_title(a.out, target.title);
  a.out.push_back('>');
  if (!shown.empty()) {
    a.ctx.autolinks_off = true;
    // The result is ignored: a link whose text renders empty is kept, unlike emphasis.
    parse_content(a, shown, target.depth);
    a.ctx.autolinks_off = false;
  }
  a.out.append("</a>");
  return target.end;
}

}  // namespace markdown
