/*
 * Checks the skeleton generator from its text helpers up to a whole run. Placeholder replacement,
 * the text of one trait item and the substitutions for one impl line are tested on their own, then
 * a table of inputs goes through run in-process. The table pins exact output bytes and exit
 * status, so a change in spacing, wording or order of replacement shows up there. Error messages
 * are expected in the same output as the skeleton, while invalid UTF-8 ends the run with a
 * separate diagnostic.
 */
#include "stubwright/skeleton.h"

#include <gtest/gtest.h>

#include "common/line_reader.h"
#include "common/output.h"
#include "stubwright/run.h"
#include "tests/support/in_process.h"
#include "tests/support/run_process.h"

namespace stubwright {
namespace {

// A whole run in-process over the given bytes.
test_support::InProcessRun run_on(std::string_view input) {
  // Prepared on the first call and shared by later ones, so a run must not depend on being the
  // first to use it.
  static const HeaderPattern pattern = prepare_header_pattern();
  return test_support::run_in_process(
      input, [](common::LineReader& reader, common::Output& out) { return run(pattern, reader, out); });
}

TEST(ReplaceAll, ScansLeftToRightWithoutRescanningInsertedText) {
  EXPECT_EQ(replace_all("RHS and RHS", "RHS", "x"), "x and x");
  // The inserted text contains the search text: two matches give four RHS in a row, and a scan
  // that went back over its own insertions would never end.
  EXPECT_EQ(replace_all("RHSRHS", "RHS", "RHSRHS"), "RHSRHSRHSRHS");
  EXPECT_EQ(replace_all("PARAMS", "PARAM", "PARAMS"), "PARAMSS");
  // Matches do not overlap: the pairs at 0 and 2 each become one a, and the resulting aa is not
  // reduced again.
  EXPECT_EQ(replace_all("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(replace_all("Self::Output self", "SELF", "X"), "Self::Output self");
  EXPECT_EQ(replace_all("", "SELF", "X"), "");
}

TEST(ItemText, FormsEachKindWithItsPunctuation) {
  EXPECT_EQ(item_text({TraitItemKind::AssociatedType, "Output", {}, {}, {}}), "    type Output = <#...#>;");
  // SELF comes out untouched, because filling in placeholders is a separate step from forming the
  // item.
  EXPECT_EQ(item_text({TraitItemKind::Method, "default", "", "SELF", std::nullopt}),
            "    fn default() -> SELF {\n        <#...#>\n    }");
  // A return type of nullopt drops the arrow as well, and the generics go between the name and the
  // parameters.
  EXPECT_EQ(item_text({TraitItemKind::Method, "hash", "&self, state: &mut H", std::nullopt, "H: Hasher"}),
            "    fn hash<H: Hasher>(&self, state: &mut H) {\n        <#...#>\n    }");
}

TEST(Substitutions, ParamFallsBackToTheBareSelfType) {
  const Substitutions with = substitutions_for({"Add", "<A, B>", "Pair", "<'a>"});
  EXPECT_EQ(with.self_text, "Pair<'a>");
  // The outer angle brackets are gone, so the text can stand inside other brackets, as in
  // IntoIterator<Item=A, B> in the run table.
  EXPECT_EQ(with.param_text, "A, B");
  const Substitutions without = substitutions_for({"Add", "", "Pair", "<'a>"});
  // The fallback leaves out the type's own generics, which is why PartialEq for Pair<T> in the run
  // table expects &Pair and not &Pair<T>.
  EXPECT_EQ(without.param_text, "Pair");
}

struct RunCase {
  std::string input;
  std::string out;
  int status;
};

// The expected bytes pin the order of replacement: SELF goes first, and its result is searched
// again for the parameter placeholders. For RHSBuffer, SELF becomes RHSBuffer, then the RHS inside
// it becomes the fallback parameter RHSBuffer, which gives RHSBufferBuffer. Near the end, one
// carriage return before the newline counts as part of the line ending; a second one, or one
// without a newline, stays in the line and makes a header ending in a brace invalid.
const RunCase run_cases[] = {
    {"impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {\n",
     "impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {\n"
     "    type Output = <#...#>;\n"
     "\n"
     "    fn add(self, rhs: MyValue<'a>) -> Self::Output {\n"
     "        <#...#>\n"
     "    }\n"
     "}\n",
     0},
    {"impl Add for Foo",
     "impl Add for Foo {\n    type Output = <#...#>;\n\n    fn add(self, rhs: Foo) -> Self::Output {\n"
     "        <#...#>\n    }\n}\n",
     0},
    {"impl<T> PartialEq for Pair<T> {",
     "impl<T> PartialEq for Pair<T> {\n    fn eq(&self, other: &Pair) -> bool {\n        <#...#>\n    }\n}\n", 0},
    {"impl<T: Clone> Clone for Wrapper<T> {",
     "impl<T> Clone for Wrapper<T> {\n    fn clone(&self) -> Wrapper<T> {\n        <#...#>\n    }\n}\n", 0},
    {"impl<'a> From<&'a str> for Name {",
     "impl From<&'a str> for Name {\n    fn from(&'a str) -> Name {\n        <#...#>\n    }\n}\n", 0},
    {"impl Hash for Point {",
     "impl Hash for Point {\n    fn hash<H: Hasher>(&self, state: &mut H) {\n        <#...#>\n    }\n}\n", 0},
    {"impl Default for Foo {",
     "impl Default for Foo {\n    fn default() -> Foo {\n        <#...#>\n    }\n}\n", 0},
    {"impl Clone for RHSBuffer {",
     "impl Clone for RHSBuffer {\n    fn clone(&self) -> RHSBufferBuffer {\n        <#...#>\n    }\n}\n", 0},
    // A PARAM brought in by SELF is replaced, and never tested for.
    {"impl Clone for PARAMS {",
     "impl Clone for PARAMS {\n    fn clone(&self) -> PARAMSS {\n        <#...#>\n    }\n}\n", 0},
    {"impl FromStr for SELF {",
     "impl FromStr for SELF {\n    type Err = <#...#>;\n\n    fn from_str(s: &str) -> Result<SELF, Self::Err> {\n"
     "        <#...#>\n    }\n}\n",
     0},
    {"impl Extend<A, B> for V<T>",
     "impl<T> Extend<A, B> for V<T> {\n    fn extend<T: IntoIterator<Item=A, B>>(&mut self, iterable: T) {\n"
     "        <#...#>\n    }\n}\n",
     0},
    {"impl FromIterator<RHS> for SELF<PARAM>",
     "impl<PARAM> FromIterator<RHS> for SELF<PARAM> {\n"
     "    fn from_iter<T: IntoIterator<Item=RHS>>(iterator: T) -> SELF<RHS> {\n        <#...#>\n    }\n}\n",
     0},
    {"impl Display<X> for Y", "impl Display<X> for Y {\n    fn fmt(&self, f: &mut fmt::Formatter) -> Result<(), fmt::Error> {\n"
                              "        <#...#>\n    }\n}\n", 0},
    {"impl Foo for Bar<T> { // see <x>",
     "Unknown trait name: Foo\n", 1},
    {"impl Iterator for Bar<T> { // see <x>",
     "impl<T> { // see <x> Iterator for Bar<T> { // see <x> {\n    type Item = <#...#>;\n\n"
     "    fn next(&mut self) -> Option<Self::Item> {\n        <#...#>\n    }\n}\n",
     0},
    // The generic-argument failure comes after what was already written.
    {"impl Index for Grid {", "impl Index for Grid {\n    type Output = <#...#>;\n\nTrait Index needs a generic argument\n", 1},
    {"impl Borrow for X", "impl Borrow for X {\nTrait Borrow needs a generic argument\n", 1},
    {"impl std::Borrow for X", "Unknown trait name: std::Borrow\n", 1},
    {"impl clone for X", "Unknown trait name: clone\n", 1},
    {"", "Failed to read line\n", 1},
    {"\n", "Invalid impl line\n", 1},
    {"impl Clone for Foo {\r\n", "impl Clone for Foo {\n    fn clone(&self) -> Foo {\n        <#...#>\n    }\n}\n", 0},
    {"impl Clone for Foo {\r\r\n", "Invalid impl line\n", 1},
    {"impl Clone for Foo\r\r\n", "impl Clone for Foo {\n    fn clone(&self) -> Foo {\n        <#...#>\n    }\n}\n", 0},
    {"impl Clone for Foo {\r", "Invalid impl line\n", 1},
    {"impl Neg for N\nnot a header\n", "impl Neg for N {\n    type Output = <#...#>;\n\n    fn neg(self) -> Self::Output {\n"
                                        "        <#...#>\n    }\n}\n", 0},
};

TEST(Run, WritesTheSkeletonOrOneMessage) {
  for (const RunCase& c : run_cases) {
    const test_support::InProcessRun got = run_on(c.input);
    // The input is shown through visible so that cases differing only in carriage returns can be
    // told apart in a failure.
    EXPECT_EQ(got.out, c.out) << test_support::visible(c.input);
    EXPECT_EQ(got.status, c.status) << test_support::visible(c.input);
  }
}

TEST(Run, InvalidUtf8IsAnAbnormalEndWithNothingWritten) {
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. Sixteen bytes come before
  // it, so the diagnostic, counting from one, names byte 17.
  const test_support::InProcessRun result = run_on("impl Clone for F\xc3\x28 {\n");
  EXPECT_EQ(result.status, common::exit_abnormal);
  EXPECT_EQ(result.diagnostic, "stream did not contain valid UTF-8 (line 1, byte 17)");
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace stubwright
