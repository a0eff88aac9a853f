#include "markdown/region_index.h"

#include <algorithm>
#include <cstring>

namespace markdown {
namespace {

bool is_quote(char c) { return c == '\'' || c == '"'; }

bool skips_escapes(Seek kind) {
  switch (kind) {
    case Seek::single_quote:
    case Seek::double_quote:
    case Seek::unescaped_paren:
    case Seek::angle_stop: return true;
    default: return false;
  }
}

// Whether the byte at i matches, looking at i alone (escapes are handled by
// the callers).
bool matches(Seek kind, std::string_view text, std::size_t i) {
  const char c = text[i];
  switch (kind) {
    case Seek::close_bracket: return c == ']';
    case Seek::close_paren:
    case Seek::unescaped_paren: return c == ')';
    case Seek::non_blank: return !is_blank(c);
    case Seek::close_angle: return c == '>';
    case Seek::comment_end: return c == '-' && text.substr(i, 3) == "-->";
    case Seek::single_quote: return c == '\'';
    case Seek::double_quote: return c == '"';
    case Seek::quote_after_blank: return is_quote(c) && i > 0 && is_blank(text[i - 1]);
    case Seek::angle_stop: return c == '>' || is_quote(c) || is_blank(c);
    case Seek::count: break;
  }
  return false;
}

std::size_t seek_direct(std::string_view text, Seek kind, std::size_t from) {
  if (skips_escapes(kind)) {
    for (std::size_t i = from; i < text.size();) {
      if (text[i] == '\\') {
        i += 2;
      } else if (matches(kind, text, i)) {
        return i;
      } else {
        ++i;
      }
    }
    return npos;
  }
  for (std::size_t i = from; i < text.size(); ++i)
    if (matches(kind, text, i)) return i;
  return npos;
}

// For each byte: whether an odd number of backslashes stands right before it.
std::vector<bool> escaped_bytes(std::string_view text) {
  std::vector<bool> escaped(text.size() + 1, false);
  bool odd = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    escaped[i] = odd;
    odd = text[i] == '\\' && !odd;
  }
  escaped[text.size()] = odd;
  return escaped;
}

std::vector<std::uint32_t> build_seek(std::string_view text, Seek kind) {
  std::vector<std::uint32_t> next(text.size() + 1, no_position);
  std::vector<bool> escaped;
  if (skips_escapes(kind)) escaped = escaped_bytes(text);
  for (std::size_t i = text.size(); i-- > 0;) {
    const bool hit = matches(kind, text, i) && (escaped.empty() || !escaped[i]);
    next[i] = hit ? static_cast<std::uint32_t>(i) : next[i + 1];
  }
  return next;
}

void build_runs(std::string_view text, RegionIndex& index) {
  index.runs_built = true;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && text[i] == '`') ++i;
    index.run_begin.push_back(static_cast<std::uint32_t>(begin));
    index.run_length.push_back(static_cast<std::uint32_t>(i - begin));
  }
  std::size_t leaves = 1;
  while (leaves < index.run_length.size()) leaves *= 2;
  index.run_leaves = leaves;
  index.run_tree.assign(2 * leaves, 0);
  std::copy(index.run_length.begin(), index.run_length.end(), index.run_tree.begin() + static_cast<std::ptrdiff_t>(leaves));
  for (std::size_t node = leaves; node-- > 1;)
    index.run_tree[node] = std::max(index.run_tree[2 * node], index.run_tree[2 * node + 1]);
}

// The first run at index `first` or later whose length is at least n.
std::size_t first_long_run(const RegionIndex& index, std::size_t first, std::size_t n) {
  if (first >= index.run_length.size()) return npos;
  const auto& tree = index.run_tree;
  std::size_t node = first + index.run_leaves;
  if (tree[node] >= n) return first;
  // Climb until a right sibling holds a long enough run, then descend to it.
  while (node > 1) {
    if ((node & 1) == 0 && tree[node + 1] >= n) {
      ++node;
      while (node < index.run_leaves) {
        node *= 2;
        if (tree[node] < n) ++node;
      }
      return node - index.run_leaves;
    }
    node /= 2;
  }
  return npos;
}

void build_paren_drop(std::string_view text, RegionIndex& index) {
  const std::size_t size = text.size();
  const std::vector<bool> escaped = escaped_bytes(text);
  // level[x]: unescaped '(' minus ')' before x, shifted to stay non-negative.
  std::vector<std::uint32_t> level(size + 1);
  std::uint32_t current = static_cast<std::uint32_t>(size) + 1;
  for (std::size_t i = 0; i < size; ++i) {
    level[i] = current;
    if (!escaped[i] && text[i] == '(') ++current;
    if (!escaped[i] && text[i] == ')') --current;
  }
  level[size] = current;
  std::vector<std::uint32_t> first_at(2 * size + 3, no_position);
  index.paren_drop.assign(size + 1, no_position);
  for (std::size_t x = size + 1; x-- > 0;) {
    index.paren_drop[x] = first_at[level[x] - 1];
    first_at[level[x]] = static_cast<std::uint32_t>(x);
  }
}

bool indexed(const Region& region) { return region.text.size() >= indexed_region_size; }

std::size_t from_table(std::uint32_t value) { return value == no_position ? npos : value; }

}  // namespace

void RegionIndexDeleter::operator()(RegionIndex* index) const { delete index; }

RegionIndex& region_index(Region& region) {
  if (!region.index) region.index.reset(new RegionIndex);
  return *region.index;
}

std::size_t seek(Region& region, Seek kind, std::size_t from) {
  if (from >= region.text.size()) return npos;
  if (!indexed(region)) return seek_direct(region.text, kind, from);
  auto& table = region_index(region).next[static_cast<std::size_t>(kind)];
  if (table.empty()) table = build_seek(region.text, kind);
  return from_table(table[from]);
}

std::size_t find_backtick_run(Region& region, std::size_t from, std::size_t n) {
  const std::string_view text = region.text;
  if (!indexed(region)) {
    std::size_t count = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
      count = text[i] == '`' ? count + 1 : 0;
      if (count == n) return i + 1 - n;
    }
    return npos;
  }
  RegionIndex& index = region_index(region);
  if (!index.runs_built) build_runs(text, index);
  const auto first = std::lower_bound(index.run_begin.begin(), index.run_begin.end(), from);
  const std::size_t run =
      first_long_run(index, static_cast<std::size_t>(first - index.run_begin.begin()), n);
  return run == npos ? npos : index.run_begin[run];
}

std::size_t find_unbalanced_paren(Region& region, std::size_t from) {
  const std::string_view text = region.text;
  if (from >= text.size()) return npos;
  if (!indexed(region)) {
    std::size_t level = 0;
    for (std::size_t i = from; i < text.size();) {
      const char c = text[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '(') ++level;
      if (c == ')') {
        if (level == 0) return i;
        --level;
      }
      ++i;
    }
    return npos;
  }
  RegionIndex& index = region_index(region);
  if (index.paren_drop.empty()) build_paren_drop(text, index);
  const std::size_t drop = from_table(index.paren_drop[from]);
  return drop == npos ? npos : drop - 1;
}

}  // namespace markdown
