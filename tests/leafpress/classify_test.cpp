// One line in; its kind, the text it adds to its block, and its module flag.
#include <gtest/gtest.h>

#include <string>

#include "leafpress/classify.h"
#include "tests/support/run_process.h"

namespace {

using leafpress::LineKind;
using test_support::visible;

constexpr LineKind Doc = LineKind::Doc;
constexpr LineKind Code = LineKind::Code;

struct ClassifyCase {
  std::string line;
  LineKind kind;
  std::string text;
  bool module;
};

const ClassifyCase cases[] = {
    // blank lines are code and keep all of their whitespace
    {"", Code, "", false},
    {"   ", Code, "   ", false},
    {"\t\xC2\xA0\xE3\x80\x80", Code, "\t\xC2\xA0\xE3\x80\x80", false},
    // a marker drops at most one space after it
    {"//! Crate docs", Doc, "Crate docs", true},
    {"//!Crate docs", Doc, "Crate docs", true},
    {"//!  two spaces", Doc, " two spaces", true},
    {"/// Adds one.", Doc, "Adds one.", false},
    {"///Adds one.", Doc, "Adds one.", false},
    {"///  two spaces", Doc, " two spaces", false},
    {"///     let x = 1;", Doc, "    let x = 1;", false},
    {"///\tTab kept", Doc, "\tTab kept", false},
    {"///", Doc, "", false},
    {"//!", Doc, "", true},
    {"/// ", Doc, "", false},
    {"///   ", Doc, "  ", false},
    // more slashes: the fourth one starts the text
    {"////", Doc, "/", false},
    {"//// x", Doc, "/ x", false},
    {"///// x", Doc, "// x", false},
    {"/// /x", Doc, "/x", false},
    {"//!/ x", Doc, "/ x", true},
    // only the unindented "//!" makes a module line
    {"    /// indented", Doc, "indented", false},
    {"    //! indented", Doc, "indented", false},
    {"\t//!x", Doc, "x", false},
    {"\xC2\xA0/// after NBSP", Doc, "after NBSP", false},
    {"\xC2\x85/// after NEL", Doc, "after NEL", false},
    {"\xE3\x80\x80/// after ideographic space", Doc, "after ideographic space", false},
    {"\xE2\x80\xAF//! after narrow NBSP", Doc, "after narrow NBSP", false},
    // not whitespace: the byte-order mark and the zero-width space
    {"\xEF\xBB\xBF/// after BOM", Code, "\xEF\xBB\xBF/// after BOM", false},
    {"\xE2\x80\x8B/// after ZWSP", Code, "\xE2\x80\x8B/// after ZWSP", false},
    // other comments, attributes and code are code, indentation included
    {"// comment", Code, "// comment", false},
    {"    // indented comment", Code, "    // indented comment", false},
    {"//", Code, "//", false},
    {"/", Code, "/", false},
    {"//x", Code, "//x", false},
    {"/** outer block */", Code, "/** outer block */", false},
    {"/*! inner block */", Code, "/*! inner block */", false},
    {"#[doc = \"attribute\"]", Code, "#[doc = \"attribute\"]", false},
    {"#![doc = \"attribute\"]", Code, "#![doc = \"attribute\"]", false},
    {"    x + 1 /// trailing", Code, "    x + 1 /// trailing", false},
    // a carriage return inside the line is text
    {"/// a\rb\r", Doc, "a\rb\r", false},
    {"fn x() {}\r", Code, "fn x() {}\r", false},
};

TEST(Classify, KindTextAndModuleFlag) {
  for (const ClassifyCase& c : cases) {
    const leafpress::ClassifiedLine got = leafpress::classify(c.line);
    EXPECT_EQ(got.kind, c.kind) << visible(c.line);
    EXPECT_EQ(std::string(got.text), c.text) << visible(c.line);
    EXPECT_EQ(got.module, c.module) << visible(c.line);
  }
}

}  // namespace
