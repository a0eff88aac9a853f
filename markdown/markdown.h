// The project's Markdown renderer: one configuration, the one leafpress uses.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace markdown {

// What the configuration enables. The values are those of the format's
// original library, so the settings can be held against its documentation.
namespace extension {
inline constexpr unsigned tables = 0x1;
inline constexpr unsigned fenced_code = 0x2;         // ``` and ~~~ fences
inline constexpr unsigned footnotes = 0x4;           // [^label] and [^label]: body
inline constexpr unsigned autolink = 0x8;            // bare www., http(s):// and e-mail links
inline constexpr unsigned strikethrough = 0x10;      // ~~text~~
inline constexpr unsigned superscript = 0x100;       // ^word and ^(text)
inline constexpr unsigned no_intra_emphasis = 0x800; // snake_case_words stay plain
}  // namespace extension

namespace html_flag {
inline constexpr unsigned skip_html = 0x1;  // raw HTML is not passed through...
inline constexpr unsigned escape = 0x2;     // ...but escaped and shown as text
inline constexpr unsigned use_xhtml = 0x8;  // <br/>, <hr/>, <img .../>
}  // namespace html_flag

inline constexpr unsigned extensions = extension::tables | extension::fenced_code |
                                       extension::footnotes | extension::autolink |
                                       extension::strikethrough | extension::superscript |
                                       extension::no_intra_emphasis;
inline constexpr unsigned html_flags = html_flag::skip_html | html_flag::escape | html_flag::use_xhtml;

// Deepest level of nested content that is still parsed; deeper text is written
// out escaped, as it stands.
inline constexpr int max_nesting = 16;

// Renders one Markdown text and appends the HTML to out. Any bytes are
// accepted; nothing is kept between calls.
void render(std::string_view text, std::string& out);
std::string render(std::string_view text);

// The same for a text that its caller gives up, the first `size` bytes of
// storage: the renderer works there, with the rest of storage as room,
// instead of in a copy of its own, and leaves storage holding anything. Room
// for an eighth more than the text is nearly always enough.
void render_in_place(std::span<char> storage, std::size_t size, std::string& out);

}  // namespace markdown
