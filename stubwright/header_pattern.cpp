#include "stubwright/header_pattern.h"

#include <re2/re2.h>

namespace stubwright {
namespace {

// The 25 White_Space code points (common/unicode.h) as one class. The engine's
// own \s is ASCII only, so the set is spelled out.
#define WS "[\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"
#define IDENT "[A-Za-z0-9_:]"

// Layout and sample pieces of the header pattern. Every ".+" runs greedily to
// the last ">" after which the rest of the line still matches; the engine
// gives the submatches a backtracking matcher would.
constexpr char pattern_text[] =
    //                              example:
    "^impl"                         // impl
    "(?:<.+>)?" WS "+"              // <'a>

    "(" IDENT "+)"                  // ops::Add
    "(<.+>)?" WS "+"                // <MyValue<'a>>

    "for" WS "+"                    // for

    "(" IDENT "+)"                  // MyOtherValue
    "(<.+>)?" WS "*"                // <'a>

    "\\{?$";

#undef WS
#undef IDENT

std::string_view piece(std::string_view line, const re2::StringPiece& captured) {
  if (captured.data() == nullptr) return {};
  return line.substr(static_cast<std::size_t>(captured.data() - line.data()), captured.size());
}

}  // namespace

std::string header_pattern_text() { return pattern_text; }

HeaderPattern prepare_header_pattern() {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_case_sensitive(true);
  options.set_log_errors(false);
  // Room for the lazily built automaton, so long lines stay on the fast path.
  options.set_max_mem(64 << 20);
  HeaderPattern pattern;
  auto regex = std::make_shared<const re2::RE2>(pattern_text, options);
  if (!regex->ok()) {
    pattern.error = "header pattern does not compile: " + regex->error();
    return pattern;
  }
  pattern.regex = std::move(regex);
  return pattern;
}

std::optional<ImplHeader> match_header(const HeaderPattern& pattern, std::string_view line) {
  re2::StringPiece groups[5];
  const re2::StringPiece text(line.data(), line.size());
  if (!pattern.regex->Match(text, 0, text.size(), re2::RE2::ANCHOR_BOTH, groups, 5)) return std::nullopt;
  return ImplHeader{piece(line, groups[1]), piece(line, groups[2]), piece(line, groups[3]),
                    piece(line, groups[4])};
}

}  // namespace stubwright
