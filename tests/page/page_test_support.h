// Fixture trees for leafpress-page, and reading what it wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace page_test {

std::string read(const std::string& path);
void write(const std::string& path, std::string_view text);
bool exists(const std::string& path);

// A fresh empty folder under the system's temporary folder.
std::string temporary_dir();
void remove_tree(const std::string& path);
void copy_tree(const std::string& from, const std::string& to);

// All files below dir, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& dir);

// The values of every attribute `name` in the HTML, in order.
std::vector<std::string> attribute_values(std::string_view html, std::string_view name);

// Text of HTML as a browser shows it: tags dropped, the entities the page
// writes turned back.
std::string text_of(std::string_view html);

// The code blocks of a Rust source as a reader would cut it by hand: runs of
// lines that are not doc comments, as written, trailing whitespace removed,
// and the whitespace-only lines (empty doc comments too) that precede a run
// given to it.
std::vector<std::string> code_blocks(std::string_view source);

}  // namespace page_test
