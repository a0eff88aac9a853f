/*
 * Runs the stubwright program in-process on arbitrary bytes and returns a description of the first
 * property that fails, or an empty string. The first line is cut from the input, and the outcome
 * of one run is judged against what that line allows. For short valid lines, the real header
 * matcher is then compared with a backtracking matcher written here. Last come reruns on altered
 * inputs whose outcomes must equal the first one, so these checks rely on a run depending on
 * nothing but its input.
 */
#include <optional>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "common/output.h"
#include "common/unicode.h"
#include "fuzz/checks.h"
#include "stubwright/header_pattern.h"
#include "stubwright/run.h"
#include "tests/support/in_process.h"

namespace fuzz_checks {
namespace {

using Outcome = test_support::InProcessRun;

const stubwright::HeaderPattern& pattern() {
  // Built on the first call and shared by every later run and match, so repeated inputs don't pay
  // for the preparation again.
  static const stubwright::HeaderPattern prepared = stubwright::prepare_header_pattern();
  return prepared;
}

Outcome run_stubwright(std::string_view input) {
  return test_support::run_in_process(
      input, [](common::LineReader& reader, common::Output& out) { return stubwright::run(pattern(), reader, out); });
}

// A second, deliberately naive reading of the header pattern, straight from
// its rule: each optional "<...>" ends at the last ">" after which the rest of
// the line still matches, tried from the right; whitespace and identifier runs
// leave no choice. Cubic in the number of ">", so only for short lines.
struct Pieces {
  // Views into the matched line, so they are valid only as long as its bytes are. An absent
  // generics part is an empty view.
  std::string_view trait_path, trait_generics, self_type, self_generics;
  bool operator==(const Pieces&) const = default;
};

bool is_ident(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':';
}

std::size_t skip_white_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t n = common::white_space_length_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

std::size_t skip_ident(std::string_view s, std::size_t i) {
  while (i < s.size() && is_ident(s[i])) ++i;
  return i;
}

// Tries "<" .+ ">" at i, each end from the right, then its absence; `rest`
// says whether the line from a position on still matches.
template <typename Rest>
bool optional_generics(std::string_view s, std::size_t i, std::string_view& piece, Rest rest) {
  if (i < s.size() && s[i] == '<') {
    // The lowest end tried is i + 2, so "<>" is never taken as generics while "<a>" is. In
    // "impl<T> A<T> for B<T> {", the first "<" tries the ">" of B<T>, then that of A<T>; both
    // leave a rest that fails, and "<T>" is settled on.
    for (std::size_t e = s.size(); e-- > i + 2;) {
      // A rest that fails may already have written some pieces. That does no harm, because the
      // attempt that succeeds writes all of them again.
      if (s[e] == '>' && rest(e + 1)) {
        piece = s.substr(i, e + 1 - i);
        return true;
      }
    }
  }
  piece = {};
  return rest(i);
}

bool after_self_generics(std::string_view s, std::size_t i) {
  i = skip_white_space(s, i);
  // The brace is optional but must be the last character: white space may come before it, not
  // after it.
  if (i < s.size() && s[i] == '{') ++i;
  return i == s.size();
}

bool from_for(std::string_view s, std::size_t i, Pieces& p) {
  std::size_t j = skip_white_space(s, i);
  // At least one white space character must stand before "for", and the check below needs one
  // after it too.
  if (j == i || s.substr(j, 3) != "for") return false;
  i = j + 3;
  j = skip_white_space(s, i);
  if (j == i) return false;
  i = j;
  j = skip_ident(s, i);
  if (j == i) return false;
  p.self_type = s.substr(i, j - i);
  return optional_generics(s, j, p.self_generics,
                           [&](std::size_t k) { return after_self_generics(s, k); });
}

bool from_trait(std::string_view s, std::size_t i, Pieces& p) {
  std::size_t j = skip_white_space(s, i);
  if (j == i) return false;
  i = j;
  j = skip_ident(s, i);
  if (j == i) return false;
  p.trait_path = s.substr(i, j - i);
  return optional_generics(s, j, p.trait_generics, [&](std::size_t k) { return from_for(s, k, p); });
}

std::optional<Pieces> naive_match(std::string_view s) {
  if (s.substr(0, 4) != "impl") return std::nullopt;
  Pieces p;
  // Needed to find where the trait path starts, but not compared afterwards.
  std::string_view impl_generics;
  if (!optional_generics(s, 4, impl_generics, [&](std::size_t k) { return from_trait(s, k, p); }))
    return std::nullopt;
  return p;
}

std::string check_pieces(std::string_view line) {
  const std::optional<stubwright::ImplHeader> got = stubwright::match_header(pattern(), line);
  const std::optional<Pieces> want = naive_match(line);
  if (got.has_value() != want.has_value())
    return want ? "the header pattern rejects a header line" : "the header pattern accepts a non-header line";
  if (!got) return {};
  const Pieces got_pieces{got->trait_path, got->trait_generics, got->self_type, got->self_generics};
  if (!(got_pieces == *want)) return "the header pattern cuts the line differently";
  return {};
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The properties of one outcome, given the first line as the reader cuts it.
std::string check_outcome(std::string_view input, std::string_view line, const Outcome& o) {
  // Only input without any bytes counts as a failed read. A lone "\n" is an empty line and goes on
  // to the checks below.
  if (input.empty()) {
    if (o.status != 1 || o.out != "Failed to read line\n") return "empty input: not \"Failed to read line\"";
    return {};
  }
  if (!common::is_valid_utf8(line)) {
    if (o.status != common::exit_abnormal) return "invalid UTF-8 first line: status is not 101";
    if (!o.out.empty()) return "invalid UTF-8 first line: something was written to stdout";
    const std::string want = std::string(common::invalid_utf8_message) + " (line 1, byte " +
                             std::to_string(common::valid_utf8_prefix(line) + 1) + ")";
    if (o.diagnostic != want) return "invalid UTF-8 first line: the diagnostic is not \"" + want + "\"";
    return {};
  }
  if (o.status != 0 && o.status != 1) return "status " + std::to_string(o.status) + " for a readable line";
  if (!o.diagnostic.empty()) return "a diagnostic without an abnormal end";
  if (!common::is_valid_utf8(o.out)) return "output is not valid UTF-8";
  if (!ends_with(o.out, "\n")) return "output does not end with a line feed";
  const std::string_view out = o.out;
  // The search starts before the closing line feed. For "a\nbc\n" it finds index 1, so the last
  // line starts at 2 and is "bc". Output of one byte is handled apart, as size - 2 would wrap
  // around.
  const std::size_t last_start = out.size() < 2 ? 0 : out.rfind('\n', out.size() - 2) + 1;  // npos + 1 == 0
  const std::string_view last_line = out.substr(last_start, out.size() - 1 - last_start);
  if (o.status == 1) {
    if (last_line == "Invalid impl line" || starts_with(last_line, "Unknown trait name: ")) {
      if (last_start != 0) return "a message that must stand alone follows other output";
    } else if (!(starts_with(last_line, "Trait ") && ends_with(last_line, " needs a generic argument"))) {
      return "status 1 without one of the messages as the last line";
    }
  }
  if (o.status == 0 && !ends_with(out, "\n}\n")) return "a complete skeleton does not end with \"}\"";
  // A skeleton cut short by the missing generic argument must still open with the right header, so
  // it is checked as well.
  if (o.status == 0 || starts_with(last_line, "Trait ")) {
    const std::optional<stubwright::ImplHeader> h = stubwright::match_header(pattern(), line);
    if (!h) return "a skeleton for a line that does not match";
    // The generics after "impl" are taken from the self type, not from the input's own "impl"
    // generics: "impl A for B<T>" must give "impl<T> A for B<T> {".
    const std::string header = "impl" + std::string(h->self_generics) + " " + std::string(h->trait_path) +
                               std::string(h->trait_generics) + " for " + std::string(h->self_type) +
                               std::string(h->self_generics) + " {\n";
    if (!starts_with(out, header)) return "the skeleton does not start with the rebuilt header line";
  }
  return {};
}

}  // namespace

std::string check_stubwright(std::string_view input) {
  const std::size_t newline = input.find('\n');
  std::string_view line = input.substr(0, newline);
  // A "\r" belongs to the line end only when "\n" follows; at the very end of the input it stays
  // part of the line.
  if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

  const Outcome outcome = run_stubwright(input);
  if (std::string problem = check_outcome(input, line, outcome); !problem.empty()) return problem;
  // The length limit keeps the cubic matcher affordable.
  if (common::is_valid_utf8(line) && line.size() <= 512) {
    if (std::string problem = check_pieces(line); !problem.empty()) return problem;
  }

  // Nothing after the first line terminator is ever looked at.
  if (newline != std::string_view::npos) {
    const std::string_view first = input.substr(0, newline + 1);
    if (run_stubwright(first) != outcome) return "dropping the input after the first line changes the run";
    // The added bytes are not valid UTF-8, so a run that decoded past the first line would be
    // likely to show it.
    if (run_stubwright(std::string(first) + "\xff\xfe not an impl line\n") != outcome)
      return "changing the input after the first line changes the run";
    // A line that already ends in "\r" is left out: a second "\r" would make the first one part of
    // the text. Testing for 0 first keeps the index in range.
    if (newline == 0 || input[newline - 1] != '\r') {
      const std::string crlf = std::string(input.substr(0, newline)) + "\r\n";
      if (run_stubwright(crlf) != outcome) return "a \"\\r\\n\" line end differs from \"\\n\"";
    }
  } else if (!input.empty() && input.back() != '\r') {
    if (run_stubwright(std::string(input) + "\n") != outcome)
      return "a first line without a line feed differs from the same line with one";
  }
  return {};
}

}  // namespace fuzz_checks
