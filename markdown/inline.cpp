// The inline scan: plain text up to the next active byte, an attempt there,
// and on failure the active byte is plain text and the scan moves one byte on.
// Also the constructs too small for a file of their own: backslash escapes,
// entities and line breaks.
#include <algorithm>
#include <array>

#include "common/scan.h"
#include "markdown/html_escape.h"
#include "markdown/inline.h"

namespace markdown {
namespace {

using namespace std::string_view_literals;

constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
  std::array<bool, 256> set{};
  for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// NUL is escapable as well.
constexpr auto escapable_bytes = byte_set("\0\\`*_{}[]()#+-.!:|&<>^~=\"$"sv);

// What the scan stops at: 0 plain text, 1 a byte written as an entity, 2 a
// byte where an attempt starts (some are also written as entities).
enum : unsigned char { plain = 0, entity = 1, active = 2 };

constexpr std::array<unsigned char, 256> stop_table(bool autolinks) {
  std::array<unsigned char, 256> table{};
  for (const char c : std::string_view(">\"'")) table[static_cast<unsigned char>(c)] = entity;
  for (const char c : std::string_view("*_~`\n[<\\&^")) table[static_cast<unsigned char>(c)] = active;
  if (autolinks)
    for (const char c : std::string_view(":@w")) table[static_cast<unsigned char>(c)] = active;
  return table;
}

constexpr auto stops_with_autolinks = stop_table(true);
constexpr auto stops_without_autolinks = stop_table(false);
constexpr common::scan::ByteSet stop_set_with_autolinks(stops_with_autolinks);
constexpr common::scan::ByteSet stop_set_without_autolinks(stops_without_autolinks);

std::size_t try_escape(Attempt& a) {
  const std::size_t next = a.pos + 1;
  if (next >= a.size() || !escapable_bytes[static_cast<unsigned char>(a.at(next))]) return npos;
  escape_byte(a.out, a.at(next));
  return next + 1;
}

// '&', an optional '#', letters and digits, ';': copied as it stands.
std::size_t try_entity(Attempt& a) {
  std::size_t end = a.pos + 1;
  if (end < a.size() && a.at(end) == '#') ++end;
  while (end < a.size() && is_alnum(a.at(end))) ++end;
  if (end >= a.size() || a.at(end) != ';') return npos;
  a.out.append(a.text().substr(a.pos, end + 1 - a.pos));
  return end + 1;
}

std::size_t try_line_break(Attempt& a) {
  if (a.pos - a.run_start < 2 || a.at(a.pos - 1) != ' ' || a.at(a.pos - 2) != ' ') return npos;
  std::size_t end = a.out.size();
  while (end > a.region.out_start && a.out[end - 1] == ' ') --end;
  a.out.resize(end);
  a.out.append("<br/>\n");
  return a.pos + 1;
}

std::size_t attempt(Attempt& a) {
  switch (a.at(a.pos)) {
    case '*':
    case '_':
    case '~': return try_emphasis(a);
    case '`': return try_code_span(a);
    case '\n': return try_line_break(a);
    case '[': return try_bracket(a);
    case '<': return try_angle(a);
    case '\\': return try_escape(a);
    case '&': return try_entity(a);
    case '^': return try_superscript(a);
    case ':': return try_url_autolink(a);
    case '@': return try_email_autolink(a);
    case 'w': return try_www_autolink(a);
    default: return npos;
  }
}

// The first test of the attempt at pos, for the bytes that most often fail
// it at once; a failure here leaves the byte in the text run.
bool fails_at_once(std::string_view text, std::size_t pos, std::size_t run_start) {
  const bool preceded = pos > run_start;
  switch (text[pos]) {
    case '*':
    case '_':
    case '~': {
      // Emphasis opens at the start of a run or after a blank, '>' or '('.
      if (!preceded) return false;
      const char before = text[pos - 1];
      return !is_blank_byte(before) && before != '>' && before != '(';
    }
    case 'w': return text.size() - pos < 5 || text[pos + 1] != 'w' || text[pos + 2] != 'w' || text[pos + 3] != '.';
    case ':': return pos + 3 >= text.size() || text[pos + 1] != '/' || text[pos + 2] != '/';
    case '\n': return pos - run_start < 2 || text[pos - 1] != ' ' || text[pos - 2] != ' ';
    default: return false;
  }
}

// The HTML's end foreseen again, at a place past ctx.foresee_at.
[[gnu::noinline]] void foresee_after(InlineContext& ctx, const char* at) {
  HtmlPages& pages = ctx.doc.html_pages;
  if (at >= pages.text.data() && at < pages.text.data() + pages.text.size())
    foresee_html_end(pages, static_cast<std::size_t>(at - pages.text.data()));
  ctx.foresee_at = pages.next == npos ? UINTPTR_MAX : reinterpret_cast<std::uintptr_t>(pages.text.data()) + pages.next;
}

}  // namespace

void parse_region(InlineContext& ctx, std::string& out, std::string_view text, int depth) {
  if (depth > max_nesting || text.size() >= max_indexed_size) {
    escape_text(out, text);
    return;
  }
  Region region{text, ctx.doc};
  region.depth = depth;
  region.out_start = out.size();
  const std::size_t size = text.size();
  const char* const data = text.data();
  std::size_t written = 0;    // text before this is in out
  std::size_t run_start = 0;  // the current text run
  std::size_t pos = 0;
  common::scan::MemberBits stop_bits;
  while (true) {
    // A link text turns autolinks off, and any link inside it turns them on again.
    const auto& stops = ctx.autolinks_off ? stops_without_autolinks : stops_with_autolinks;
    const common::scan::ByteSet& stop_set = ctx.autolinks_off ? stop_set_without_autolinks : stop_set_with_autolinks;
    const auto stop_at = [&](std::size_t i) { return stops[static_cast<unsigned char>(data[i])]; };
    while (true) {
      pos = common::scan::next_member(stop_bits, data, pos, size, stop_set);
      if (pos >= size || !fails_at_once(text, pos, run_start)) break;
      ++pos;
    }
    if (pos >= size) break;
    const char c = data[pos];
    out.append(data + written, pos - written);
    written = pos;
    if (stop_at(pos) == entity) {
      append_entity(out, c);
      written = ++pos;
      continue;
    }
    Attempt a{ctx, region, out, pos, run_start};
    const std::size_t end = attempt(a);
    if (end != npos) {
      pos = written = run_start = end;
      if (reinterpret_cast<std::uintptr_t>(data + pos) >= ctx.foresee_at) [[unlikely]] foresee_after(ctx, data + pos);
    } else {
      if (entity_bytes[static_cast<unsigned char>(c)]) {
        append_entity(out, c);
        written = pos + 1;
      }
      ++pos;
    }
  }
  out.append(data + written, size - written);
}

bool parse_content(Attempt& a, std::string_view content, int extra_depth) {
  const std::size_t before = a.out.size();
  parse_region(a.ctx, a.out, content, a.region.depth + extra_depth);
  return a.out.size() > before;
}

void parse_inline(Document& doc, std::string& out, std::string_view text, int depth) {
  InlineContext ctx{doc};
  // Within the top-level text, a text longer than a step of the foresight
  // foresees the HTML's end as it is passed, after a construct now and
  // then. The block parse sees to the shorter ones.
  const HtmlPages& pages = doc.html_pages;
  if (text.size() >= min_html_foresight_step && pages.next != npos && text.data() >= pages.text.data() &&
      text.data() < pages.text.data() + pages.text.size())
    ctx.foresee_at = reinterpret_cast<std::uintptr_t>(pages.text.data()) + pages.next;
  parse_region(ctx, out, text, depth);
}

}  // namespace markdown
