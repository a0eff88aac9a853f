// The files a page needs beside its HTML, built into the program: the
// page's stylesheet, and the search script of a site that has a search
// index. A page needs no script to be read: it is coloured on the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace page {

extern const std::string_view stylesheet_pieces[];
extern const std::size_t stylesheet_piece_count;
extern const std::string_view search_script_pieces[];
extern const std::size_t search_script_piece_count;

// Names of the assets in the site's top folder.
inline constexpr std::string_view stylesheet_name = "leafpress-page.css";
inline constexpr std::string_view search_script_name = "leafpress-search.js";

std::string stylesheet();
std::string search_script();

// "sha256-" and the base64 SHA-256 of text, as a Content-Security-Policy
// source for one inline element.
std::string csp_hash(std::string_view text);

}  // namespace page
