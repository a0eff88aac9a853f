/*
 * Renders the plain page of a file and estimates what laying it out would take in memory.
 * fits_layout weighs the counts in LayoutFacts against the budget, plain_page_note words the
 * reason, and plain_page builds the HTML that goes before and after the text. copy_escaped
 * supplies what stands between head and tail, keeping one piece in memory at a time.
 */
#include "page/plain_page.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/unicode.h"
#include "page/assets.h"
#include "page/escape.h"
#include "page/site_folder.h"

namespace page {
namespace {

constexpr std::size_t piece = 1 << 20;

// One read into the end of `buffer`; the bytes read, 0 at the end, -1 on error.
ssize_t read_more(int fd, std::string& buffer) {
  // What the caller left in the buffer, such as half a character, stays in front of the new bytes.
  const std::size_t had = buffer.size();
  buffer.resize(had + piece);
  for (;;) {
    const ssize_t got = read(fd, buffer.data() + had, piece);
    if (got < 0 && errno == EINTR) continue;
    // Cuts off the room the read did not fill; after an error all of the new room goes.
    buffer.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return got;
  }
}

// Rounded up, so that a file just over a limit is not said to be the
// limit's size.
std::string megabytes(std::uint64_t size) { return std::to_string((size + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

std::uint64_t render_cost(const LayoutFacts& facts) {
  return layout_bytes_per_byte * facts.size + layout_bytes_per_token * facts.tokens.all +
         layout_bytes_per_block * facts.blocks;
}

std::uint64_t layout_cost(const LayoutFacts& facts) {
  return render_cost(facts) + layout_bytes_per_tree_token * facts.tokens.at_once;
}

// Trees count 120 bytes a token here against 280 in layout_cost: 1000 tokens at once reserve
// 120,000 bytes, not 280,000.
std::uint64_t reserved_cost(const LayoutFacts& facts) {
  return render_cost(facts) + layout_bytes_per_code_tree_token * facts.tokens.at_once;
}

// For a file of 1 MB the fixed 10 MB and the cost may reach 10 + 64 MB, so the cost itself may be
// 64 MB.
bool fits_layout(const LayoutFacts& facts) {
  return facts.size <= plain_page_size &&
         layout_fixed + layout_cost(facts) <= layout_budget_per_byte * facts.size + layout_budget;
}

std::string plain_page_note(std::uint64_t size, std::size_t blocks) {
  std::string note = "too large to lay out (" + megabytes(size);
  if (blocks != 0) note += " in " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks");
  note += "): its page shows the file as plain text, without its documentation laid out and without colours";
  return note;
}

PlainPage plain_page(const PageInfo& info, const PageAssets& assets, std::string_view note) {
  PlainPage page;
  std::string& out = page.head;
  // A plain page has no search box, so it admits no search script.
  PageAssets plain_assets = assets;
  plain_assets.search = false;
  append_head(info.source_name + " - " + info.site_title, plain_assets, out);
  out += "<body>\n<header class=\"page-header\" id=\"top\">";
  append_page_label(info.index_href, info.site_title, info.source_name, out);
  out += "</header>\n<main id=\"main\">\n<p class=\"plain-note\">This file is ";
  append_escaped(note, out);
  out += ".</p>\n<div class=\"code-column\"><pre class=\"code\">";
  page.tail = "</pre></div>\n</main>\n</body>\n</html>\n";
  return page;
}

// A bad byte also returns 0, after earlier pieces may have been written, so the caller must look
// at bad_line as well.
int copy_escaped(int in, int out, std::size_t& bad_line) {
  bad_line = 0;
  std::size_t lines_before = 0;
  std::string buffer, escaped_text;
  for (;;) {
    const ssize_t got = read_more(in, buffer);
    if (got < 0) return errno;
    const std::size_t valid = common::valid_utf8_prefix(buffer);
    const auto valid_end = buffer.begin() + static_cast<std::ptrdiff_t>(valid);
    // A character cut by the end of a piece is taken up again with the next.
    if (valid < buffer.size() && (got == 0 || buffer.size() - valid > 3)) {
      // Lines of earlier pieces, plus the newlines before the bad byte, plus one as lines count
      // from 1.
      bad_line = lines_before + 1 + static_cast<std::size_t>(std::count(buffer.begin(), valid_end, '\n'));
      return 0;
    }
    if (out >= 0) {
      escaped_text.clear();
      append_escaped(std::string_view(buffer).substr(0, valid), escaped_text);
      if (!write_all(out, escaped_text)) return errno;
    }
    if (got == 0) return 0;
    lines_before += static_cast<std::size_t>(std::count(buffer.begin(), valid_end, '\n'));
    // Keeps at most the 3 bytes of an unfinished character for the next read.
    buffer.erase(0, valid);
  }
}

}  // namespace page
