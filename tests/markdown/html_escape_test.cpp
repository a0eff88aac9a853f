// Escaped text: each byte on its own, and in texts shorter and longer than
// a block with the bytes that need entities at every position.
#include "markdown/html_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "markdown/document.h"

namespace markdown {
namespace {

std::string escaped(std::string_view text) {
  std::string out = "<";  // what was written before stays
  escape_text(out, text);
  return out.substr(1);
}

std::string written_as(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return std::string(1, c);
  }
}

TEST(EscapeText, EveryByteAloneAndAmongOthers) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(escaped(std::string(1, c)), written_as(c)) << byte;
    std::string one;
    escape_byte(one, c);
    EXPECT_EQ(one, written_as(c)) << byte;
    for (const std::size_t size : {5, 16, 17, 40}) {
      for (std::size_t at = 0; at < size; at += 3) {
        std::string text(size, 'a');
        text[at] = c;
        text[size - 1] = c;
        std::string expected;
        for (const char t : text) expected += written_as(t);
        EXPECT_EQ(escaped(text), expected) << byte << " at " << at << " of " << size;
      }
    }
  }
}

TEST(EscapeText, RunsOfEntityBytes) {
  for (std::size_t size = 0; size < 70; ++size) {
    const std::string text = std::string(size, '>') + "&\"'<";
    EXPECT_EQ(escaped(text), [&] {
      std::string expected;
      for (std::size_t i = 0; i < size; ++i) expected += "&gt;";
      return expected + "&amp;&quot;&#39;&lt;";
    }()) << size;
  }
}

}  // namespace
}  // namespace markdown
