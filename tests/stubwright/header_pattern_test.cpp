/*
 * Holds match_header to its rule for splitting a Rust impl line into trait path, trait generics,
 * self type and self generics. Two tables fix lines that must match, with their pieces, and lines
 * that must not; a sweep over code points compares the white space it takes with
 * common::is_white_space. Reference, a backtracking matcher written without a regex, then gives
 * the expected answer for random lines and for matching lines of a megabyte. The tests share one
 * prepared pattern and do not depend on their order.
 */
#include "stubwright/header_pattern.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/unicode.h"
#include "tests/support/run_process.h"

namespace stubwright {
namespace {

using test_support::visible;

// Prepared at the first call and kept for the whole run, so the loops below pay for the
// preparation once.
const HeaderPattern& pattern() {
  static const HeaderPattern prepared = prepare_header_pattern();
  return prepared;
}

TEST(HeaderPattern, IsPreparedWithoutError) {
  EXPECT_TRUE(pattern().regex != nullptr) << pattern().error;
  EXPECT_EQ(pattern().error, "");
}

struct Accepted {
  // A std::string and not a C string, because one row holds a NUL byte and gives its length, 18,
  // explicitly.
  std::string line;
  std::string trait_path, trait_generics, self_type, self_generics;
};

// "-" in the table means the piece is absent, which reads as empty.
const Accepted accepted[] = {
    {"impl<'a> ops::Add<MyValue<'a>> for MyOtherValue<'a> {", "ops::Add", "<MyValue<'a>>", "MyOtherValue", "<'a>"},
    {"impl Iterator for Counter {", "Iterator", "", "Counter", ""},
    {"impl Default for Config", "Default", "", "Config", ""},
    {"impl Clone for Foo{", "Clone", "", "Foo", ""},
    {"impl  Eq  for  Id  {", "Eq", "", "Id", ""},
    {"impl std::ops::Index<usize> for Grid {", "std::ops::Index", "<usize>", "Grid", ""},
    {"impl ::std::fmt::Debug for X {", "::std::fmt::Debug", "", "X", ""},
    {"impl Add<Output=Foo> for Bar {", "Add", "<Output=Foo>", "Bar", ""},
    {"impl<T> From<Vec<T>> for Stack<T> {", "From", "<Vec<T>>", "Stack", "<T>"},
    {"impl<T: Clone> Clone for Foo<T>", "Clone", "", "Foo", "<T>"},
    {"impl<T> Foo for T {", "Foo", "", "T", ""},
    {"impl Deref for Box<dyn Any> {", "Deref", "", "Box", "<dyn Any>"},
    {"impl Foo<A> for B<C> for D {", "Foo", "<A> for B<C>", "D", ""},
    {"impl<T> Add for Wrapper<T> where T: Add<Output = T> {", "Add", "", "Wrapper", "<T> where T: Add<Output = T>"},
    {"impl<A> From<A> for B<A> where A: Into<B<A>> {", "From", "<A>", "B", "<A> where A: Into<B<A>>"},
    {"impl Foo for Bar<T> { // see <x>", "Foo", "", "Bar", "<T> { // see <x>"},
    // Whitespace the table above cannot show.
    {"impl Iterator for Counter   ", "Iterator", "", "Counter", ""},
    {"impl\tIterator\tfor\tCounter\t{", "Iterator", "", "Counter", ""},
    {"impl\u00a0Iterator for Counter {", "Iterator", "", "Counter", ""},
    {"impl\rIterator for Counter {", "Iterator", "", "Counter", ""},
    {"impl Iterator for Counter\r", "Iterator", "", "Counter", ""},
    {"impl\u3000Iterator\u2028for\u205fCounter\u0085{", "Iterator", "", "Counter", ""},
    {"impl\x0b\x0c" "A\u1680for\u2000\u200aB\u202f\u2029{", "A", "", "B", ""},
    // "." takes "\r" and the line separators inside angle brackets.
    {"impl<\r> A<\u2028> for B<\u2029>", "A", "<\u2028>", "B", "<\u2029>"},
    {std::string("impl A<\0> for B<\x7f>", 18), std::string("A"), std::string("<\0>", 3), "B", "<\x7f>"},
    // Greedy ends: the last ">" after which the rest still matches.
    {"impl<A> B<C> for D<E> for F<G> {", "B", "<C> for D<E>", "F", "<G>"},
    {"impl<A> X for Y<B> Z for W<C> {", "Z", "", "W", "<C>"},
    {"impl<A> for B<C> for for D {", "for", "", "D", ""},
    {"impl<a> b<c> for d<e> for f {", "b", "<c> for d<e>", "f", ""},
    {"impl<>> A for B {", "A", "", "B", ""},
    {"impl<<> A for B<>>", "A", "", "B", "<>>"},
    {"impl A for B<> {>", "A", "", "B", "<> {>"},
    {"impl A for B<x> {>{", "A", "", "B", "<x> {>"},
    {"impl for<'a> for for {", "for", "<'a>", "for", ""},
};

TEST(MatchHeader, AcceptedLinesGiveTheirFourPieces) {
  for (const Accepted& row : accepted) {
    const auto header = match_header(pattern(), row.line);
    ASSERT_TRUE(header.has_value()) << visible(row.line);
    EXPECT_EQ(header->trait_path, row.trait_path) << visible(row.line);
    EXPECT_EQ(header->trait_generics, row.trait_generics) << visible(row.line);
    EXPECT_EQ(header->self_type, row.self_type) << visible(row.line);
    EXPECT_EQ(header->self_generics, row.self_generics) << visible(row.line);
  }
}

// Several rows are near twins of accepted ones. A "\r" passes after the type name as white space,
// but not after the brace, where nothing may follow. "<>" fails because the brackets need at least
// one character between them. "Wrapper<T> where T: Clone {" fails since no ">" comes after the
// where clause, while a clause ending in "Add<Output = T>" is swallowed whole by the generics.
const char* const rejected[] = {
    "    impl Clone for Foo {",
    "unsafe impl Send for Handle {",
    "impl Clone for Foo {}",
    "impl Foo for Bar {  // comment",
    "impl <T> Clone for Foo<T> {",
    "impl<T>Foo for X {",
    "impl Add <Foo> for Bar {",
    "impl Foo for Bar <T> {",
    "impl<T> Clone for Wrapper<T> where T: Clone {",
    "impl<'a> Clone for &'a Foo {",
    "impl Foo for (A, B) {",
    "impl Foo for [u8] {",
    "impl Foo for dyn Bar {",
    "impl Foo<> for X {",
    "impl Foo for X<> {",
    "impl Foo For Bar {",
    "impl Größe for X {",
    "impl Foofor Bar {",
    "",
    "impl Clone for Foo { ",
    "impl Clone for Foo {\r",
    "impl Clone for Foo\u200b{",
    "impl Clone for Foo\ufeff{",
    "impl Clone for Foo\x1c{",
    "impl\u180eClone for Foo {",
    "impl Clone for Foo {{",
    "impl Clone for Foo {\n",
    "IMPL Clone for Foo {",
    "impl Clone for",
    "impl Clone for ",
    "implClone for Foo",
    "impl for Foo {",
    "impl Clone for Foo\xc2\xa0{\xc2\xa0",
    "impl Ｃlone for Foo",
    "impl<> A for B {",
    "impl X<Y> for for for Z",
};

TEST(MatchHeader, RejectedLinesDoNotMatch) {
  for (const char* line : rejected) EXPECT_FALSE(match_header(pattern(), line).has_value()) << visible(line);
}

TEST(MatchHeader, PatternHasTheWholeWhiteSpaceSetAndNothingElse) {
  // Every code point of the set separates the words; its neighbours do not.
  for (char32_t c = 0; c < 0x3100; ++c) {
    if (c == '\n' || (c >= 0xD800 && c <= 0xDFFF)) continue;
    std::string ch;
    // UTF-8 by hand: U+00A0 becomes C2 A0 and U+3000 becomes E3 80 80. Three bytes are enough for
    // the range of this loop.
    if (c < 0x80) {
      ch = static_cast<char>(c);
    } else if (c < 0x800) {
      ch = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      ch = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
    }
    const std::string line = "impl" + ch + "A" + ch + "for" + ch + "B" + ch + "{";
    EXPECT_EQ(match_header(pattern(), line).has_value(), common::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// The matching rule written out by hand, as an independent reference: every
// optional angle-bracket part is tried from its last ">" backwards, present
// before absent, and the first division that lets the rest match wins.
struct Reference {
  std::string_view line;
  // Overwritten while divisions are tried, so the contents mean something only after match has
  // succeeded.
  ImplHeader pieces;

  // Returns `at` itself when no white space is there; callers that need at least one compare the
  // two offsets.
  std::size_t white_space(std::size_t at) const {
    std::size_t end = at;
    while (std::size_t n = common::white_space_length_at(line, end)) end += n;
    return end;
  }
  // Takes the longest run and never tries a shorter one. A shorter run would leave an identifier
  // character next, and neither "<", white space, "{" nor the end of the line can match that. The
  // cast matters because isalnum is undefined for negative char values, which UTF-8 bytes can be.
  std::size_t identifier(std::size_t at) const {
    std::size_t end = at;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_' ||
                                 line[end] == ':'))
      ++end;
    return end;
  }
  // Candidate ends of "<" .+ ">" starting at `at`, longest first.
  std::vector<std::size_t> generics_ends(std::size_t at) const {
    std::vector<std::size_t> ends;
    if (at >= line.size() || line[at] != '<') return ends;
    // An end is the offset just past a ">". The bound at + 3 demands one character between the
    // brackets: "<>" gives no end, while "<>>" gives one, 3. It also stops e well before zero,
    // where the unsigned count would wrap.
    for (std::size_t e = line.size(); e >= at + 3; --e)
      if (line[e - 1] == '>') ends.push_back(e);
    return ends;
  }
  bool tail(std::size_t at) const {
    at = white_space(at);
    if (at < line.size() && line[at] == '{') ++at;
    return at == line.size();
  }
  bool self_part(std::size_t at) {
    const std::size_t end = identifier(at);
    if (end == at) return false;
    pieces.self_type = line.substr(at, end - at);
    // For "impl A for B<x> {>{" the last ">" is tried first and leaves "{", which tail accepts, so
    // the generics are "<x> {>" and not "<x>".
    for (std::size_t e : generics_ends(end))
      if (tail(e)) {
        pieces.self_generics = line.substr(end, e - end);
        return true;
      }
    pieces.self_generics = {};
    return tail(end);
  }
  bool after_trait(std::size_t at) {
    const std::size_t ws = white_space(at);
    if (ws == at || line.substr(ws, 3) != "for") return false;
    const std::size_t ws2 = white_space(ws + 3);
    return ws2 != ws + 3 && self_part(ws2);
  }
  // Tries the longest trait generics first and lets after_trait decide whether the rest fits. In
  // "impl Foo<A> for B<C> for D {" the end after "<C>" leaves " for D {", which matches, so the
  // trait generics are "<A> for B<C>" and the self type is D.
  bool trait_part(std::size_t at) {
    const std::size_t ws = white_space(at);
    if (ws == at) return false;
    const std::size_t end = identifier(ws);
    if (end == ws) return false;
    pieces.trait_path = line.substr(ws, end - ws);
    for (std::size_t e : generics_ends(end))
      if (after_trait(e)) {
        pieces.trait_generics = line.substr(end, e - end);
        return true;
      }
    pieces.trait_generics = {};
    return after_trait(end);
  }
  std::optional<ImplHeader> match() {
    if (line.substr(0, 4) != "impl") return std::nullopt;
    // Offset 4 is just past "impl". In "impl<A> X for Y<B> Z for W<C> {" the end after "<C>"
    // leaves no trait, but the one after "<B>" leaves " Z for W<C> {", so the trait is Z and X is
    // never considered.
    for (std::size_t e : generics_ends(4))
      if (trait_part(e)) return pieces;
    if (trait_part(4)) return pieces;
    return std::nullopt;
  }
};

TEST(MatchHeader, AgreesWithTheHandWrittenRuleOnGeneratedLines) {
  const std::vector<std::string> inside = {
      "<", ">", ">", " ", "for", " for ", "A", "'a", ",", "=", "{", "\r", "\u00a0", "\u2028", "é", "> for <", "> for B<", "> B for", "<T>", "> {",
  };
  // The zero-width space and the empty string are not white space, so they yield lines that must
  // be refused.
  const std::vector<std::string> spaces = {" ", "  ", "\t", "\u00a0", "\u3000", "\r", "\u0085", "\u200b", ""};
  const std::vector<std::string> words = {"A", "for", "ops::Add", "_9", "::", "é", "T"};
  // The fixed seed repeats the same lines from run to run of one build. Another standard library
  // may draw others, as the results of uniform_int_distribution are not fixed by the standard.
  std::mt19937 random(20261221);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  const auto generics = [&] {
    if (!chance(60)) return std::string();
    std::string g = "<";
    for (int n = std::uniform_int_distribution<int>(0, 5)(random); n > 0; --n) g += pick(inside);
    return g + ">";
  };
  int matched = 0;
  for (int i = 0; i < 40000; ++i) {
    // A header-shaped line, then now and then a piece put in at random.
    std::string line = "impl" + generics() + pick(spaces) + pick(words) + generics() + pick(spaces) + "for" +
                       pick(spaces) + pick(words) + generics() + (chance(50) ? pick(spaces) : "") +
                       (chance(70) ? "{" : "") + (chance(20) ? pick(inside) : "");
    if (chance(30)) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, line.size())(random);
      // A byte of the form 10xxxxxx is inside a character; inserting there would break the UTF-8,
      // so such an offset is passed over. The size test comes first because the end of the line is
      // a valid place to insert but not to read.
      if (at == line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80)
        line.insert(at, pick(inside));
    }
    const auto expected = Reference{line, {}}.match();
    const auto got = match_header(pattern(), line);
    ASSERT_EQ(got.has_value(), expected.has_value()) << visible(line);
    if (!got) continue;
    ++matched;
    EXPECT_EQ(got->trait_path, expected->trait_path) << visible(line);
    EXPECT_EQ(got->trait_generics, expected->trait_generics) << visible(line);
    EXPECT_EQ(got->self_type, expected->self_type) << visible(line);
    EXPECT_EQ(got->self_generics, expected->self_generics) << visible(line);
  }
  // The generator must reach both sides, or the comparison says little.
  EXPECT_GT(matched, 5000);
  EXPECT_LT(matched, 35000);
}

// Adds whole units and never exceeds `size`: the 12 bytes of "> A<> for B<" fit 87381 times into a
// megabyte, giving 1048572 bytes.
std::string repeated(std::string_view unit, std::size_t size) {
  std::string text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

TEST(MatchHeader, MegabyteLinesKeepTheRule) {
  constexpr std::size_t megabyte = 1 << 20;
  struct Long {
    std::string line;
    ImplHeader pieces;
  };
  // Here the impl's own generics take nearly the whole line, up to the last end that still leaves
  // a trait, so A keeps just "<> for B<>". In the next line they can end only after "<T>", and the
  // trait generics take the megabyte instead.
  const std::string many_ends = "impl<" + repeated("> A<> for B<", megabyte) + "> for C<D> {";
  const std::string across_for = "impl<T> A<" + repeated("> for B<", megabyte) + "> for C<D> {";
  // The second row cuts its expected piece out of across_for: 9 bytes of "impl<T> A" in front and
  // 11 of " for C<D> {" behind. That piece is a view, so across_for must outlive the table.
  const Long cases[] = {
      {many_ends, {"A", "<> for B<>", "C", "<D>"}},
      {across_for, {"A", std::string_view(across_for).substr(9, across_for.size() - 9 - 11), "C", "<D>"}},
  };
  for (const Long& c : cases) {
    const auto got = match_header(pattern(), c.line);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->trait_path, c.pieces.trait_path);
    EXPECT_EQ(got->trait_generics, c.pieces.trait_generics);
    EXPECT_EQ(got->self_type, c.pieces.self_type);
    EXPECT_EQ(got->self_generics, c.pieces.self_generics);
    // Reference is quick on these two lines because a long candidate soon fits. On the first line
    // refused below it would rescan the rest for each of the many places where a trait could
    // start, so its work would grow with the square of the length.
    const auto expected = Reference{c.line, {}}.match();
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(got->trait_generics, expected->trait_generics);
  }
  // The closing "!" spoils each division, so the matcher has to give up on many candidate ends and
  // not just find one that fits.
  EXPECT_FALSE(match_header(pattern(), "impl<" + repeated("> A<> for B<", megabyte) + "!").has_value());
  EXPECT_FALSE(match_header(pattern(), "impl " + repeated("A", megabyte) + " for B { ").has_value());
}

}  // namespace
}  // namespace stubwright
