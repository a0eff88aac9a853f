// Unicode facts shared by both programs: the White_Space set and strict UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace common {

// The 25 code points with the Unicode White_Space property.
inline constexpr char32_t white_space_chars[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_white_space(char32_t c);

// Length in bytes of the White_Space character that starts at text[at], or 0
// when none does. The text is assumed to be valid UTF-8.
std::size_t white_space_length_at(std::string_view text, std::size_t at);

// Length in bytes of the run of White_Space characters at the start of text.
std::size_t leading_white_space(std::string_view text);

// The text without the White_Space characters at its end.
std::string_view trim_trailing_white_space(std::string_view text);

bool is_all_white_space(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequences.
bool is_valid_utf8(std::string_view text);

// Length of the longest prefix of text that is valid UTF-8 and ends at a
// character boundary.
std::size_t valid_utf8_prefix(std::string_view text);

}  // namespace common
