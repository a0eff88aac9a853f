#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/unicode.h"
#include "fuzz/checks.h"
#include "page/code_column.h"
#include "page/code_reading.h"
#include "page/definitions.h"
#include "page/page_template.h"
#include "page/block_collector.h"

namespace fuzz_checks {
namespace {

using leafpress::LineKind;

// The page of a source as the program makes it: items, colours and links
// from the syntax tree.
std::string render(std::string_view source, const std::vector<page::Block>& blocks, std::string& summary) {
  const page::CodeReading reading = page::read_code(source, true, true);
  page::CrateNames names;
  page::add_defined_names(names, 0, reading.items);
  page::size_defined_names_exactly(names);
  page::PageInfo info;
  info.code = {source, &reading.items, &reading.tokens,
               page::page_name_linker(names, 0, [](std::size_t) { return std::string(); }), ""};
  info.site_title = "crate";
  info.source_name = "src/lib.rs";
  info.index_href = "index.html";
  info.menu.push_back({"lib.rs.html", "src/lib.rs", true});
  info.menu.push_back({"other.rs.html", "src/other.rs", false});
  page::PageAssets assets;
  assets.prefix = "../";
  std::string out;
  page::render_page(blocks, info, assets, out, summary);
  return out;
}

// The source's lines from `first` (1-based) on, `count` of them, each with
// "\n" and without the "\r" before it, as a block gathers code lines.
std::string source_lines(std::string_view source, std::size_t first, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 1; n < first && at < source.size(); ++n) {
    const std::size_t nl = source.find('\n', at);
    at = nl == std::string_view::npos ? source.size() : nl + 1;
  }
  std::string lines;
  for (std::size_t n = 0; n < count && at < source.size(); ++n) {
    const std::size_t nl = source.find('\n', at);
    const std::size_t stop = nl == std::string_view::npos ? source.size() : nl;
    std::string_view line = source.substr(at, stop - at);
    at = nl == std::string_view::npos ? source.size() : nl + 1;
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines += line;
    lines += '\n';
  }
  return lines;
}

std::string unescaped(std::string_view html) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string text;
  for (std::size_t i = 0; i < html.size(); ++i) {
    bool found = false;
    if (html[i] == '&') {
      for (const auto& [entity, c] : entities) {
        if (html.substr(i).starts_with(entity)) {
          text += c;
          i += entity.size() - 1;
          found = true;
          break;
        }
      }
      if (!found) return "(a bare & in the code column)";
    } else if (html[i] == '<' || html[i] == '>' || html[i] == '"') {
      return "(an unescaped character in the code column)";
    } else {
      text += html[i];
    }
  }
  return text;
}

// Markup the code may hold around its text: item
// anchors, colour spans and definition links. Anything else is a fault.
bool skip_code_markup(std::string_view& column) {
  static constexpr std::pair<std::string_view, std::string_view> tags[] = {
      {"<span class=\"item-line\" id=\"", "\"></span>"},
      {"<span class=\"", "\">"},
      {"<a href=\"", "\">"},
      {"</span>", ""},
      {"</a>", ""},
  };
  for (const auto& [open, close] : tags) {
    if (!column.starts_with(open)) continue;
    std::size_t end = open.size();
    if (!close.empty()) {
      end = column.find(close, open.size());
      if (end == std::string_view::npos) return false;
      end += close.size();
    }
    column.remove_prefix(end);
    return true;
  }
  return false;
}

// The code column of each section, as text: its column of numbers checked
// (one for each line from the block's first line on, a link to itself),
// the markup removed and the escapes taken back.
std::vector<std::string> code_columns(std::string_view out, const std::vector<std::size_t>& first_lines,
                                      std::string& problem) {
  constexpr std::string_view open = "<div class=\"code-column\">", close = "</div>\n</section>";
  constexpr std::string_view numbers = "<div class=\"lines\">", numbers_end = "</div>";
  constexpr std::string_view pre = "<pre class=\"code\"><code>", pre_end = "</code></pre>";
  std::vector<std::string> columns;
  for (std::size_t at = out.find(open); at != std::string_view::npos; at = out.find(open, at)) {
    at += open.size();
    const std::size_t end = out.find(close, at);
    if (end == std::string_view::npos) {
      problem = "a code column without its end";
      return columns;
    }
    std::string_view column = out.substr(at, end - at);
    at = end;
    std::string text;
    if (!column.empty() && column != "<pre class=\"code\"></pre>") {
      if (!column.starts_with(numbers)) {
        problem = "a code column without its line numbers";
        return columns;
      }
      column.remove_prefix(numbers.size());
      const std::size_t first = columns.size() < first_lines.size() ? first_lines[columns.size()] : 0;
      std::size_t line = first;
      // A long block's numbers come in parts of page::part_lines, as many as its code.
      constexpr std::string_view part = "<div class=\"part\">";
      std::size_t parts = 0, part_first = 0;
      bool in_part = false;
      for (;; ++line) {
        if (column.starts_with(part) && !in_part) {
          column.remove_prefix(part.size());
          in_part = true;
          part_first = line;
          ++parts;
        }
        if (column.starts_with(numbers_end) && in_part) {
          if (line - part_first != page::part_lines) {
            problem = "a part of " + std::to_string(line - part_first) + " numbers";
            return columns;
          }
          column.remove_prefix(numbers_end.size());
          in_part = false;
          --line;
          continue;
        }
        if (column.starts_with(numbers_end)) break;
        const std::string n = std::to_string(line);
        const std::string number = "<a id=\"L" + n + "\" href=\"#L" + n + "\" data-n=\"" + n + "\"></a>";
        if (!column.starts_with(number)) {
          problem = "number " + n + " is not a link to its line";
          return columns;
        }
        column.remove_prefix(number.size());
      }
      column.remove_prefix(numbers_end.size());
      if (!column.starts_with(pre) || !column.ends_with(pre_end)) {
        problem = "a code column that is not its numbers and one <pre class=\"code\"><code>";
        return columns;
      }
      column = column.substr(pre.size(), column.size() - pre.size() - pre_end.size());
      std::size_t code_parts = 0;
      for (std::size_t p = column.find("<span class=\"part\">"); p != std::string_view::npos;
           p = column.find("<span class=\"part\">", p + 1))
        ++code_parts;
      if (code_parts != parts) {
        problem = std::to_string(parts) + " parts of numbers beside " + std::to_string(code_parts) + " of code";
        return columns;
      }
      std::string raw;
      while (!column.empty()) {
        if (column.front() == '<') {
          if (!skip_code_markup(column)) {
            problem = "markup in the code that the page does not write";
            return columns;
          }
          continue;
        }
        raw += column.front();
        column.remove_prefix(1);
      }
      text = unescaped(raw);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1 != line - first) {
        problem = "a number for each of " + std::to_string(line - first) + " lines, but the code has " +
                  std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
        return columns;
      }
    }
    columns.push_back(std::move(text));
  }
  return columns;
}

// The values of one attribute ("id" or "href"), with where they stand.
std::vector<std::pair<std::string_view, std::size_t>> attribute_values(std::string_view out, std::string_view attribute) {
  std::vector<std::pair<std::string_view, std::size_t>> values;
  // Appended piece by piece: `" " + std::string(attribute)` makes g++ 12 at
  // -O3 warn of an overlap (-Wrestrict) that cannot happen.
  std::string key = " ";
  key.append(attribute).append("=\"");
  for (std::size_t at = out.find(key); at != std::string_view::npos; at = out.find(key, at + 1)) {
    const std::size_t value = at + key.size();
    const std::size_t end = out.find('"', value);
    if (end == std::string_view::npos) break;
    values.emplace_back(out.substr(value, end - value), at);
  }
  return values;
}

// Ids unique on the page; every link the page itself makes (menus,
// permalinks, footnote links and their way back) leads to an id of the
// page, a footnote link to one in its own section. Only links that authors
// wrote may lead nowhere. Raw HTML in the docs could write any id and link,
// so the input here has none.
std::string check_links(std::string_view out) {
  std::unordered_map<std::string_view, std::size_t> ids;
  for (const auto& [id, at] : attribute_values(out, "id")) {
    if (id.empty()) return "an empty id";
    if (!ids.emplace(id, at).second) return "id \"" + std::string(id) + "\" twice on the page";
  }
  std::vector<std::size_t> sections;
  for (std::size_t at = out.find("<section "); at != std::string_view::npos; at = out.find("<section ", at + 1))
    sections.push_back(at);
  const auto section_of = [&](std::size_t at) {
    return static_cast<std::size_t>(std::upper_bound(sections.begin(), sections.end(), at) - sections.begin());
  };
  // Where each code column starts and ends, in order.
  std::vector<std::pair<std::size_t, std::size_t>> code_columns;
  constexpr std::string_view column_open = "<div class=\"code-column\">";
  for (std::size_t at = out.find(column_open); at != std::string_view::npos; at = out.find(column_open, at + 1)) {
    const std::size_t end = out.find("</div>\n</section>", at);
    code_columns.emplace_back(at, end == std::string_view::npos ? out.size() : end);
  }
  const std::size_t main = out.find("<main id=\"main\">");
  if (main == std::string_view::npos) return "no main element";
  for (const auto& [href, at] : attribute_values(out, "href")) {
    if (!href.starts_with("#")) continue;
    const std::string_view rest = out.substr(at + 7 + href.size());
    const bool footnote = rest.starts_with(" rel=\"footnote\"") || rest.starts_with(" rev=\"footnote\"");
    const bool permalink = out.substr(0, at).ends_with("<a class=\"permalink\"");
    // A link in the code column (a line number, a name's definition) is the page's own.
    const auto column = std::upper_bound(code_columns.begin(), code_columns.end(), std::make_pair(at, at));
    const bool in_code = column != code_columns.begin() && at < std::prev(column)->second;
    if (at > main && !footnote && !permalink && !in_code) continue;  // written by an author
    const auto target = ids.find(href.substr(1));
    if (target == ids.end()) return "link \"" + std::string(href) + "\" leads nowhere";
    if (footnote && section_of(target->second) != section_of(at))
      return "footnote link \"" + std::string(href) + "\" leads to another section";
  }
  return {};
}

}  // namespace

std::string check_page(std::string_view input) {
  const page::CollectedBlocks split = page::collect_blocks(input);
  const std::size_t valid = common::valid_utf8_prefix(input);
  if (valid != input.size()) {
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(input.begin(), input.begin() + valid, '\n'));
    if (!split.blocks.empty()) return "blocks from a text that is not UTF-8";
    if (split.bad_line != line) return "the bad line is " + std::to_string(split.bad_line) + ", not " + std::to_string(line);
    return {};
  }
  if (split.bad_line != 0) return "a bad line in valid UTF-8";

  // Each code block is the source's lines from its first line on.
  std::size_t next_line = 1;
  for (const page::Block& block : split.blocks) {
    const std::size_t count = static_cast<std::size_t>(std::count(block.text.begin(), block.text.end(), '\n'));
    if (block.first_line != next_line) return "a block starts at line " + std::to_string(block.first_line);
    if (block.kind == LineKind::Code && block.text != source_lines(input, block.first_line, count))
      return "code block at line " + std::to_string(block.first_line) + " is not the source's lines";
    next_line += count;
  }

  std::string summary;
  const std::string out = render(input, split.blocks, summary);
  if (!common::is_valid_utf8(out)) return "the page is not valid UTF-8";
  if (!common::is_valid_utf8(summary)) return "the summary is not valid UTF-8";

  // The page pairs each docs block with the code after it.
  std::vector<std::string_view> expected;
  std::vector<std::size_t> first_lines;
  for (std::size_t i = 0; i < split.blocks.size(); ++i) {
    const page::Block& block = split.blocks[i];
    std::string_view code;
    if (block.kind == LineKind::Code) code = block.text;
    else if (i + 1 < split.blocks.size() && split.blocks[i + 1].kind == LineKind::Code) code = split.blocks[++i].text;
    expected.push_back(common::trim_trailing_white_space(code));
    first_lines.push_back(split.blocks[i].first_line);
  }
  std::string problem;
  const std::vector<std::string> columns = code_columns(out, first_lines, problem);
  if (!problem.empty()) return problem;
  if (columns.size() != expected.size())
    return std::to_string(columns.size()) + " code columns for " + std::to_string(expected.size()) + " sections";
  for (std::size_t k = 0; k < columns.size(); ++k)
    if (columns[k] != expected[k]) return "the code column of section " + std::to_string(k + 1) + " is not its code";

  if (input.find('<') == std::string_view::npos) return check_links(out);
  std::string plain(input);
  std::replace(plain.begin(), plain.end(), '<', '(');
  std::string plain_summary;
  return check_links(render(plain, page::collect_blocks(plain).blocks, plain_summary));
}

}  // namespace fuzz_checks
