// Expected fragments, built the way a reader of the output sees them.
#pragma once

#include <string>
#include <string_view>


namespace leafpress_test {

inline std::string docs(std::string_view html) {
  return "<div class=\"docs\">" + std::string(html) + "</div>\n";
}

inline std::string module_docs(std::string_view html) {
  return "<div class=\"docs module\">" + std::string(html) + "</div>\n";
}

// `escaped` is the code as printed, entities already in place.
inline std::string code(std::string_view escaped) {
  return "<pre class=\"code\">" + std::string(escaped) + "</pre>\n";
}

}  // namespace leafpress_test
