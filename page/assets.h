// The files a page needs beside its HTML: the page's stylesheet and script,
// built into the program, and the highlighter, read from its Debian package.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace page {

extern const std::string_view stylesheet_pieces[];
extern const std::string_view script_pieces[];
extern const std::size_t stylesheet_piece_count;
extern const std::size_t script_piece_count;
extern const std::string_view search_script_pieces[];
extern const std::size_t search_script_piece_count;

// Names of the assets in the site's top folder.
inline constexpr std::string_view stylesheet_name = "leafpress-page.css";
inline constexpr std::string_view script_name = "leafpress-page.js";
inline constexpr std::string_view highlighter_name = "highlight.min.js";
inline constexpr std::string_view pause_script_name = "leafpress-page-pause.js";
inline constexpr std::string_view search_script_name = "leafpress-search.js";

// A script that does nothing. Chromium takes in a long page in one long task
// unless a script stops its parser; one of these every so often lets the
// page answer while it loads.
inline constexpr std::string_view pause_script = "/* a pause for the parser */\n";

std::string stylesheet();
std::string script();
std::string search_script();

// Where the highlighter bundle is read from.
std::string_view highlighter_path();

// The highlighter bundle, or nothing when it cannot be read.
std::optional<std::string> read_highlighter();

// "sha256-" and the base64 SHA-256 of text, as a Content-Security-Policy
// source for one inline element.
std::string csp_hash(std::string_view text);

}  // namespace page
