#include "markdown/region_index.h"

#include <algorithm>
#include <cstring>

#include "markdown/byte_scan.h"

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

std::size_t find_byte(std::string_view text, char c, std::size_t from, std::size_t limit) {
  const void* found = std::memchr(text.data() + from, c, limit - from);
  return found == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

template <class Match>
std::size_t find_unescaped(std::string_view text, std::size_t from, std::size_t limit, Match match) {
  for (std::size_t i = from; i < limit;) {
    if (text[i] == '\\') {
      i += 2;
    } else if (match(text[i])) {
      return i;
    } else {
      ++i;
    }
  }
  return npos;
}

// The first match in [from, limit), limit at most the text size.
std::size_t seek_direct(std::string_view text, Seek kind, std::size_t from, std::size_t limit) {
  switch (kind) {
    case Seek::close_bracket: return find_byte(text, ']', from, limit);
    case Seek::close_paren: return find_byte(text, ')', from, limit);
    case Seek::close_angle: return find_byte(text, '>', from, limit);
    case Seek::non_blank:
      for (std::size_t i = from; i < limit; ++i)
        if (!is_blank(text[i])) return i;
      return npos;
    case Seek::comment_end: {
      const std::size_t found = text.substr(0, limit + 2 < text.size() ? limit + 2 : text.size()).find("-->", from);
      return found < limit ? found : npos;
    }
    case Seek::single_quote: return find_unescaped(text, from, limit, [](char c) { return c == '\''; });
    case Seek::double_quote: return find_unescaped(text, from, limit, [](char c) { return c == '"'; });
    case Seek::unescaped_paren: return find_unescaped(text, from, limit, [](char c) { return c == ')'; });
    case Seek::quote_after_blank:
      for (std::size_t i = from; i < limit; ++i)
        if (is_quote(text[i]) && i > 0 && is_blank(text[i - 1])) return i;
      return npos;
    case Seek::angle_stop:
      return find_unescaped(text, from, limit, [](char c) { return c == '>' || is_quote(c) || is_blank(c); });
    case Seek::count: break;
  }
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

void build_seek(std::string_view text, Seek kind, RegionIndex& index) {
  auto& hits = index.seek[static_cast<std::size_t>(kind)];
  index.seek_built[static_cast<std::size_t>(kind)] = true;
  if (kind == Seek::non_blank) {
    for (std::size_t i = 0; i < text.size();) {
      if (!is_blank(text[i])) {
        ++i;
        continue;
      }
      hits.push_back(static_cast<std::uint32_t>(i));
      while (i < text.size() && is_blank(text[i])) ++i;
      index.blank_run_end.push_back(static_cast<std::uint32_t>(i));
    }
    return;
  }
  std::vector<bool> escaped;
  if (skips_escapes(kind)) escaped = escaped_bytes(text);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (matches(kind, text, i) && (escaped.empty() || !escaped[i])) hits.push_back(static_cast<std::uint32_t>(i));
}

std::size_t seek_indexed(std::string_view text, Seek kind, std::size_t from, RegionIndex& index) {
  const auto slot = static_cast<std::size_t>(kind);
  if (!index.seek_built[slot]) build_seek(text, kind, index);
  const auto& hits = index.seek[slot];
  const std::size_t hit = lower_index(hits, from, index.seek_hint[slot]);
  if (kind == Seek::non_blank) {
    // The blank run holding `from`, if any, is the last one starting there or before.
    const std::size_t run = hit < hits.size() && hits[hit] == from ? hit : hit - 1;
    if (run >= hits.size() || from >= index.blank_run_end[run]) return from;
    return index.blank_run_end[run] < text.size() ? index.blank_run_end[run] : npos;
  }
  return hit == hits.size() ? npos : hits[hit];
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

// Between two parentheses the count of '(' minus ')' stays the same, so the
// answer is stored once per stretch, at the parenthesis that ends it.
void build_paren_drop(std::string_view text, RegionIndex& index) {
  const std::vector<bool> escaped = escaped_bytes(text);
  std::vector<std::uint32_t> parens;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!escaped[i] && (text[i] == '(' || text[i] == ')')) parens.push_back(static_cast<std::uint32_t>(i));
  const std::size_t count = parens.size();
  // level[k]: '(' minus ')' among the first k parentheses, shifted to stay positive.
  std::vector<std::uint32_t> level(count + 1);
  level[0] = static_cast<std::uint32_t>(count) + 1;
  for (std::size_t k = 0; k < count; ++k) level[k + 1] = text[parens[k]] == '(' ? level[k] + 1 : level[k] - 1;
  // first_at[v]: the first parenthesis j seen so far (from the right) after which the level is v.
  std::vector<std::uint32_t> first_at(2 * count + 3, no_position);
  StepTable& table = index.paren_drop;
  table.built = true;
  table.at = parens;
  table.at.push_back(static_cast<std::uint32_t>(text.size()));
  table.value.assign(count + 1, no_position);
  for (std::size_t k = count + 1; k-- > 0;) {
    const std::uint32_t j = first_at[level[k] - 1];
    table.value[k] = j == no_position ? no_position : parens[j];
    if (k > 0) first_at[level[k]] = static_cast<std::uint32_t>(k - 1);
  }
}

std::size_t from_table(std::uint32_t value) { return value == no_position ? npos : value; }

}  // namespace

void RegionIndexDeleter::operator()(RegionIndex* index) const { delete index; }

RegionIndex& region_index(Region& region) {
  if (!region.index) region.index.reset(new RegionIndex);
  return *region.index;
}

std::size_t lower_index(const std::vector<std::uint32_t>& at, std::size_t p, std::size_t& hint) {
  const std::size_t size = at.size();
  std::size_t low = 0;
  std::size_t high = std::min(hint, size);
  if (high < size && at[high] < p) {
    // Beyond the hint: everything before `low` is below p.
    low = high + 1;
    std::size_t step = 1;
    while (low + step - 1 < size && at[low + step - 1] < p) {
      low += step;
      step *= 2;
    }
    high = std::min(size, low + step - 1);
  } else {
    // At or before the hint: the answer is at most `high`.
    std::size_t step = 1;
    while (high >= step && at[high - step] >= p) {
      high -= step;
      step *= 2;
    }
    low = high >= step ? high - step + 1 : 0;
  }
  const auto first = at.begin() + static_cast<std::ptrdiff_t>(low);
  const auto last = at.begin() + static_cast<std::ptrdiff_t>(high);
  hint = static_cast<std::size_t>(std::lower_bound(first, last, p) - at.begin());
  return hint;
}

std::uint32_t step_value(StepTable& table, std::size_t p) {
  const std::size_t entry = lower_index(table.at, p, table.hint);
  return entry == table.at.size() ? no_position : table.value[entry];
}

std::size_t seek(Region& region, Seek kind, std::size_t from, std::size_t limit) {
  const std::size_t size = region.text.size();
  if (limit > size) limit = size;
  if (from >= limit) return npos;
  if (scans_directly(region)) {
    const std::size_t found = seek_direct(region.text, kind, from, limit);
    count_scan(region, from, found == npos ? limit : found);
    return found;
  }
  const std::size_t found = seek_indexed(region.text, kind, from, region_index(region));
  return found < limit ? found : npos;
}

std::size_t find_backtick_run(Region& region, std::size_t from, std::size_t n) {
  const std::string_view text = region.text;
  if (scans_directly(region)) {
    // The first run of n or more from `from` on.
    for (std::size_t i = from; i < text.size();) {
      const std::size_t begin = find_byte(text, '`', i, text.size());
      if (begin == npos) break;
      std::size_t end = begin + 1;
      while (end < text.size() && text[end] == '`' && end - begin < n) ++end;
      if (end - begin == n) {
        count_scan(region, from, end - 1);
        return begin;
      }
      i = end;
    }
    count_scan(region, from, text.size());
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
  if (scans_directly(region)) {
    const char* const data = text.data();
    const char* const end = data + text.size();
    std::size_t level = 0;
    for (std::size_t i = from; i < text.size();) {
      i = static_cast<std::size_t>(find_any_of(data + i, end, '(', ')', '\\') - data);
      if (i >= text.size()) break;
      const char c = text[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '(') ++level;
      if (c == ')') {
        if (level == 0) {
          count_scan(region, from, i);
          return i;
        }
        --level;
      }
      ++i;
    }
    count_scan(region, from, text.size());
    return npos;
  }
  RegionIndex& index = region_index(region);
  if (!index.paren_drop.built) build_paren_drop(text, index);
  return from_table(step_value(index.paren_drop, from));
}

}  // namespace markdown
