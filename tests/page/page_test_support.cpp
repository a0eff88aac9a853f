/*
 * Puts fixture trees on disk and cuts HTML and Rust text into plain strings that tests can
 * compare. A test takes a folder from temporary_dir, fills it, and hands it to remove_tree when
 * done; nothing else is shared between calls. The text helpers are simple scanners, not parsers:
 * they rely on double-quoted attributes and on doc comments that begin their line.
 */
#include "tests/page/page_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace page_test {

namespace fs = std::filesystem;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The status of the link itself is asked for, so a symlink whose target is gone still counts as
// existing.
bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

std::string temporary_dir() {
  std::string pattern = (fs::temp_directory_path() / "page-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void remove_tree(const std::string& path) { fs::remove_all(path); }

void copy_tree(const std::string& from, const std::string& to) {
  // Symlinks are copied as links; without that option their targets would be copied.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<std::string> files_below(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir).string());
  }
  // Directory iteration has no specified order.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> attribute_values(std::string_view html, std::string_view name) {
  std::vector<std::string> values;
  // Appended piece by piece: `" " + std::string(name)` made g++ 12 at -O3
  // warn of an overlap (-Wrestrict) that cannot happen.
  std::string key = " ";
  // The leading space keeps `href` from matching inside `data-href="..."`.
  key.append(name).append("=\"");
  for (std::size_t at = html.find(key); at != std::string_view::npos; at = html.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    values.emplace_back(html.substr(start, html.find('"', start) - start));
  }
  return values;
}

std::string text_of(std::string_view html) {
  std::string text;
  bool in_tag = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
    } else if (c == '&') {
      static constexpr std::pair<std::string_view, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      bool known = false;
      for (const auto& [entity, ch] : entities) {
        if (html.substr(i).starts_with(entity)) {
          text += ch;
          // The loop's own increment takes the last character. Decoding happens once, so
          // "&amp;lt;" becomes "&lt;" and not "<".
          i += entity.size() - 1;
          known = true;
          break;
        }
      }
      if (!known) text += c;
    } else {
      text += c;
    }
  }
  return text;
}

std::vector<std::string> code_blocks(std::string_view source) {
  std::vector<std::string> blocks;
  std::string lines;  // the block's lines as written
  bool block_is_doc = false, has_text = false;
  const auto finish = [&] {
    if (!block_is_doc) {
      while (!lines.empty() && (lines.back() == '\n' || lines.back() == ' ')) lines.pop_back();
      blocks.push_back(lines);
    }
    lines.clear();
    has_text = false;
  };
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t nl = source.find('\n', at);
    if (nl == std::string_view::npos) nl = source.size();
    const std::string_view line = source.substr(at, nl - at);
    at = nl + 1;
    const std::size_t indent = line.find_first_not_of(' ');
    const std::string_view rest = indent == std::string_view::npos ? std::string_view() : line.substr(indent);
    const bool doc = rest.starts_with("///") || rest.starts_with("//!");
    std::string_view text = line;
    if (doc) text = rest.substr(rest.size() > 3 && rest[3] == ' ' ? 4 : 3);
    // A run ends only once it has text. Until then its blank lines pass to the next run, whatever
    // its kind: in "fn a\n///\nfn b" the second block is "///\nfn b".
    if (has_text && doc != block_is_doc) finish();
    if (text.find_first_not_of(' ') != std::string_view::npos) has_text = true;
    lines += line;
    lines += '\n';
    block_is_doc = doc;
  }
  // The last run has no following line to end it.
  finish();
  return blocks;
}

}  // namespace page_test
