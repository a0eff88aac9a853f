// Expected fragments, built the way a reader of the output sees them, and
// the output of in-process runs.
#pragma once

#include <string>
#include <string_view>

#include "common/output.h"

namespace leafpress_test {

// Everything written while it lives; standard output again afterwards, also
// when a failed assertion leaves the test early.
struct CapturedOutput {
  std::string text;
  CapturedOutput() { common::capture_output(&text); }
  ~CapturedOutput() { common::capture_output(nullptr); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
};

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
