// The page's own HTML escaping: the code column and every text the page
// writes itself. "&", "<" and ">" always, so a source "&lt;" shows as "&lt;";
// quotes too, so the same text is safe in an attribute.
#pragma once

#include <string>
#include <string_view>

namespace page {

void append_escaped(std::string_view text, std::string& out);
std::string escaped(std::string_view text);

// A site path as a URL path: bytes that mean something in a URL, or are not
// plain ASCII, as %XX.
std::string url_path(std::string_view path);

}  // namespace page
