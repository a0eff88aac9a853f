// The search for a closing delimiter, shared by emphasis, link text, footnote
// labels and superscript. Failing attempts repeat it from many starts, so
// large regions answer it from a table computed right to left: the search
// started at a byte depends only on the bytes from there on.
#include <algorithm>

#include "markdown/byte_scan.h"

#include "markdown/region_index.h"

namespace markdown {
namespace {

// An unclosed "(" or "[" after a bracket group gives up the first target
// inside it too, not only one inside the brackets.
constexpr bool notes_target_after_group = true;

constexpr std::uint32_t unknown = no_position - 1;

std::size_t count_backslashes_before(std::string_view text, std::size_t from, std::size_t i) {
  std::size_t count = 0;
  while (i - count > from && text[i - count - 1] == '\\') ++count;
  return count;
}

// Only a backslash, the target, a backtick or '[' changes the result: from any
// other byte the search goes on to the next byte.
void build_closing(Region& region, char target, StepTable& table) {
  const std::string_view text = region.text;
  const std::size_t size = text.size();
  table.built = true;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '\\' || c == target || c == '`' || c == '[') table.at.push_back(static_cast<std::uint32_t>(i));
  }
  table.value.assign(table.at.size(), no_position);
  const auto at = [&](std::size_t i) { return step_value(table, i); };
  const auto position = [](std::size_t i) {
    return i == npos ? no_position : static_cast<std::uint32_t>(i);
  };
  std::size_t next_target = npos;   // first target after i
  std::size_t backticks_after = 0;  // backticks in a row from i + 1
  for (std::size_t entry = table.at.size(); entry-- > 0;) {
    const std::size_t i = table.at[entry];
    const bool next_is_backtick = entry + 1 < table.at.size() && table.at[entry + 1] == i + 1 && text[i + 1] == '`';
    if (!next_is_backtick) backticks_after = 0;
    const char c = text[i];
    std::uint32_t found = no_position;
    if (c == '\\') {
      found = at(i + 2);
    } else if (c == target) {
      found = static_cast<std::uint32_t>(i);
    } else if (c == '`') {
      const std::size_t n = backticks_after + 1;
      if (i + n < size) {
        const std::size_t close = find_backtick_run(region, i + n, n);
        found = close == npos ? position(next_target) : at(close + n);
      }
    } else {
      const std::size_t close = seek(region, Seek::close_bracket, i + 1);
      if (close == npos) {
        found = position(next_target);
      } else {
        const std::size_t noted = next_target < close ? next_target : npos;
        const std::size_t after = seek(region, Seek::non_blank, close + 1);
        if (after == npos) {
          found = position(noted);
        } else if (text[after] == '(' || text[after] == '[') {
          const std::size_t group_end =
              seek(region, text[after] == '(' ? Seek::close_paren : Seek::close_bracket, after + 1);
          if (group_end != npos) {
            found = at(group_end + 1);
          } else if (noted != npos || !notes_target_after_group) {
            found = position(noted);
          } else {
            found = position(target == ']' ? seek(region, Seek::close_bracket, after + 1) : next_target);
          }
        } else {
          found = noted != npos ? position(noted) : at(after);
        }
      }
    }
    table.value[entry] = found;
    if (c == target) next_target = i;
    backticks_after = c == '`' ? backticks_after + 1 : 0;
  }
}

}  // namespace

namespace {

// The closing search itself; `last` is set to the last byte it looked at.
std::size_t scan_closing(std::string_view text, char target, std::size_t from, std::size_t& last) {
  const std::size_t size = text.size();
  const char* const data = text.data();
  std::size_t i = from;
  std::size_t found = npos;
  while (i < size) {
    i = static_cast<std::size_t>(find_any_of(data + i, data + size, target, '[', '`') - data);
    if (i >= size) break;
    if (count_backslashes_before(text, from, i) % 2 == 1) {
      ++i;
      continue;
    }
    if (text[i] == target) {
      found = i;
      break;
    }
    std::size_t noted = npos;
    if (text[i] == '`') {
      std::size_t n = 0;
      while (i < size && text[i] == '`') ++i, ++n;
      if (i >= size) break;
      std::size_t in_row = 0;
      while (i < size && in_row < n) {
        if (noted == npos && text[i] == target) noted = i;
        in_row = text[i] == '`' ? in_row + 1 : 0;
        ++i;
      }
      if (in_row < n) {
        found = noted;
        break;
      }
      continue;
    }
    // A bracket group: [..], then blanks, then (..) or [..].
    for (++i; i < size && text[i] != ']'; ++i)
      if (noted == npos && text[i] == target) noted = i;
    if (i < size)
      for (++i; i < size && is_blank(text[i]); ++i) {}
    if (i >= size) {
      found = noted;
      break;
    }
    if (text[i] != '(' && text[i] != '[') {
      if (noted != npos) {
        found = noted;
        break;
      }
      continue;
    }
    const char group_end = text[i] == '(' ? ')' : ']';
    for (++i; i < size && text[i] != group_end; ++i)
      if (notes_target_after_group && noted == npos && text[i] == target) noted = i;
    if (i >= size) {
      found = noted;
      break;
    }
    ++i;
  }
  last = i;
  return found;
}

}  // namespace

std::size_t find_closing_direct(std::string_view text, char target, std::size_t from) {
  std::size_t last = 0;
  return scan_closing(text, target, from, last);
}

std::size_t find_closing(Region& region, char target, std::size_t from) {
  if (from >= region.text.size()) return npos;
  const int slot = target_slot(target);
  // Every result is a target byte: with none ahead there is nothing to find.
  // Where the last one stands is looked up once a search has failed.
  std::size_t* const last_target = slot >= 0 ? &region.last_target[static_cast<std::size_t>(slot)] : nullptr;
  if (last_target != nullptr && *last_target != npos - 1 && (*last_target == npos || *last_target < from)) return npos;
  if (scans_directly(region) || slot < 0) {
    std::size_t last = 0;
    const std::size_t found = scan_closing(region.text, target, from, last);
    count_scan(region, from, last);
    if (found == npos && last_target != nullptr && *last_target == npos - 1) *last_target = region.text.rfind(target);
    return found;
  }
  if (*last_target == npos - 1) {
    *last_target = region.text.rfind(target);
    if (*last_target == npos || *last_target < from) return npos;
  }
  RegionIndex& index = region_index(region);
  StepTable& table = index.closing[static_cast<std::size_t>(slot)];
  if (!table.built) build_closing(region, target, table);
  const std::uint32_t found = step_value(table, from);
  return found == no_position ? npos : found;
}

std::size_t find_double_closing_direct(std::string_view text, char c, std::size_t from) {
  for (std::size_t i = from;;) {
    const std::size_t q = find_closing_direct(text, c, i);
    if (q == npos) return npos;
    const bool doubled = q + 1 < text.size() && text[q + 1] == c;
    if (doubled && q > 0 && !is_blank(text[q - 1])) return q;
    if (doubled || q + 1 >= text.size()) return npos;
    i = q + 1;
  }
}

// Single delimiters inside are passed over one by one; the memo keeps a run of
// attempts over the same stretch linear.
std::size_t find_double_closing(Region& region, char c, std::size_t from) {
  const std::string_view text = region.text;
  const int slot = target_slot(c);
  if (slot < 0) return find_double_closing_direct(text, c, from);
  std::size_t i = from;
  // The answer from just past a single delimiter is the answer from `from`,
  // so the scans may give way to the tables at any step.
  while (scans_directly(region)) {
    const std::size_t q = find_closing(region, c, i);
    if (q == npos) return npos;
    const bool doubled = q + 1 < text.size() && text[q + 1] == c;
    if (doubled && q > 0 && !is_blank(text[q - 1])) return q;
    if (doubled || q + 1 >= text.size()) return npos;
    i = q + 1;
  }
  auto& memo = region_index(region).double_closing[static_cast<std::size_t>(slot)];
  std::vector<std::size_t> visited;
  std::uint32_t found = unknown;
  while (found == unknown) {
    if (i >= text.size()) {
      found = no_position;
      break;
    }
    if (const auto known = memo.find(static_cast<std::uint32_t>(i)); known != memo.end()) {
      found = known->second;
      break;
    }
    visited.push_back(i);
    const std::size_t q = find_closing(region, c, i);
    if (q == npos) {
      found = no_position;
      break;
    }
    const bool doubled = q + 1 < text.size() && text[q + 1] == c;
    if (doubled && q > 0 && !is_blank(text[q - 1])) {
      found = static_cast<std::uint32_t>(q);
    } else if (doubled || q + 1 >= text.size()) {
      found = no_position;
    } else {
      i = q + 1;
    }
  }
  for (const std::size_t v : visited) memo[static_cast<std::uint32_t>(v)] = found;
  return found == no_position ? npos : found;
}

}  // namespace markdown
