// The one file a page needs beside its HTML: the page's stylesheet, built
// into the program. A page has no script: it is coloured on the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace page {

extern const std::string_view stylesheet_pieces[];
extern const std::size_t stylesheet_piece_count;

// The name of the stylesheet in the site's top folder.
inline constexpr std::string_view stylesheet_name = "leafpress-page.css";

std::string stylesheet();

// "sha256-" and the base64 SHA-256 of text, as a Content-Security-Policy
// source for one inline element.
std::string csp_hash(std::string_view text);

}  // namespace page
