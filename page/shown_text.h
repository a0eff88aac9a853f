// Text from outside the sources that a page shows: file and folder names, the
// title given, package.name. A page declares UTF-8, and a name can hold any
// byte, so such text is made valid UTF-8 without characters that a reader
// would not see for what they are: invalid bytes, controls (C0, DEL, C1) and
// the bidirectional controls, which can make a name read as another, each
// become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace page {

std::string shown_text(std::string_view text);

}  // namespace page
