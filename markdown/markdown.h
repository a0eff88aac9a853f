// The project's Markdown renderer: one configuration, the one leafpress uses.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace markdown {

// The one configuration, in the terms (and flag values) of the format's
// original library, so that it can be held against its documentation:
//   extensions 0x91f: tables 0x1, fenced code 0x2 (``` and ~~~), footnotes 0x4
//     ([^label] and [^label]: body), autolink 0x8 (bare www., http(s):// and
//     e-mail links), strikethrough 0x10 (~~text~~), superscript 0x100 (^word
//     and ^(text)), no intra-word emphasis 0x800 (snake_case_words stay plain);
//   HTML flags 0xb: skip HTML 0x1 and escape 0x2 (raw HTML is neither passed
//     through nor dropped but shown as text), XHTML 0x8 (<br/>, <hr/>, <img .../>).

// Renders one Markdown text and appends the HTML to out. Any bytes are
// accepted; nothing is kept between calls.
void render(std::string_view text, std::string& out);
std::string render(std::string_view text);

// The same for a text that its caller gives up, the first `size` bytes of
// storage: the renderer works there, with the rest of storage as room,
// instead of in a copy of its own, and leaves storage holding anything. Room
// for an eighth more than the text is nearly always enough. The whole pages
// of a large text are given back to the system as the parse passes them, so
// storage must be memory of its own, not shared with anything else.
void render_in_place(std::span<char> storage, std::size_t size, std::string& out);

}  // namespace markdown
