#include "stubwright/header_pattern.h"

#include <re2/re2.h>

#include <cstdio>

#include "common/unicode.h"

namespace stubwright {
namespace {

// The engine's own \s is ASCII only, so the White_Space set is spelled out as
// a class, from the one table of it.
std::string white_space_class() {
  std::string text = "[";
  char code[16];
  for (char32_t c : common::white_space_chars) {
    std::snprintf(code, sizeof code, "\\x{%X}", static_cast<unsigned>(c));
    text += code;
  }
  return text + "]";
}

std::string_view piece(std::string_view line, const re2::StringPiece& captured) {
  if (captured.data() == nullptr) return {};
  return line.substr(static_cast<std::size_t>(captured.data() - line.data()), captured.size());
}

// The pattern as the engine is given it.
std::string header_pattern_text() {
  const std::string ws = white_space_class();
  const std::string ident = "[A-Za-z0-9_:]";
  // Every ".+" runs greedily to the last ">" after which the rest of the line
  // still matches; the engine gives the submatches a backtracking matcher
  // would, in linear time.
  return                                  // example:
      "^impl"                             // impl
      "(?:<.+>)?" + ws + "+"              // <'a>

      "(" + ident + "+)"                  // ops::Add
      "(<.+>)?" + ws + "+"                // <MyValue<'a>>

      "for" + ws + "+"                    // for

      "(" + ident + "+)"                  // MyOtherValue
      "(<.+>)?" + ws + "*"                // <'a>

      "\\{?$";
}

}  // namespace

HeaderPattern prepare_header_pattern() {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_case_sensitive(true);
  options.set_log_errors(false);
  HeaderPattern pattern;
  auto regex = std::make_shared<const re2::RE2>(header_pattern_text(), options);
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
