// Recognises the line that opens a trait implementation and cuts it into the
// four pieces of an ImplHeader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace stubwright {

// The pieces of an accepted header line, each a substring of the line. A piece
// that the line does not contain is empty: the generics pieces are never empty
// when present ("<", at least one character, ">"), so nothing is lost.
struct ImplHeader {
  std::string_view trait_path;
  std::string_view trait_generics;
  std::string_view self_type;
  std::string_view self_generics;
};

struct HeaderPattern {
  std::shared_ptr<const re2::RE2> regex;
  std::string error;  // empty when the pattern compiled
};

// Compiles the pattern once, before any input is read.
HeaderPattern prepare_header_pattern();

// The whole line must match; nullopt when it does not.
std::optional<ImplHeader> match_header(const HeaderPattern& pattern, std::string_view line);

}  // namespace stubwright
