// What must hold for every input, whatever its bytes: the fuzz targets run
// these on each input they make, and the regression tests on every input that
// was once found to break them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz_checks {

// Each runs the whole program (or the renderer) in-process on the input and
// returns an empty text when every property holds, else what broke.
std::string check_markdown(std::string_view input);
std::string check_stubwright(std::string_view input);
std::string check_leafpress(std::string_view input);

// The page of one source file: its code columns are the source's code, its
// ids unique and the links it makes lead to them.
std::string check_page(std::string_view input);

// Both line readers, from memory and from a descriptor, against the rules
// for lines; the input is placed across the descriptor reader's first read
// boundary.
std::string check_line_reader(std::string_view input);

// The input is a pattern, grown to 32 KB and to 256 KB; rendering the larger
// text must not take much more than 8 times as long. Timing-based, so for
// fuzzing only: "open\x01middle\x01close" grows as k opens, the middle and k
// closes (deep nesting), anything else as the input repeated.
std::string check_markdown_scaling(std::string_view input);

// The text that check_markdown_scaling makes of its input at about `size` bytes.
std::string grown_pattern(std::string_view input, std::size_t size);

}  // namespace fuzz_checks
