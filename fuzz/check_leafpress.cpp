/*
 * Runs the program in process on the fuzz input, predicts its output and ending with a small
 * model, and returns a message for the first mismatch, or an empty string when they agree. The
 * model walks the input line by line, gathers text into a block and prints that block when the
 * kind of line changes. An abnormal end cuts the walk short, so the output expected then holds
 * just the blocks printed before it.
 */
#include <string>
#include <string_view>
#include <utility>

#include "common/line_reader.h"
#include "common/output.h"
#include "common/unicode.h"
#include "fuzz/checks.h"
#include "leafpress/run.h"
#include "markdown/markdown.h"
#include "tests/support/in_process.h"

namespace fuzz_checks {
namespace {

using Outcome = test_support::InProcessRun;

Outcome run_leafpress(std::string_view input) { return test_support::run_in_process(input, leafpress::run); }

// A second, deliberately plain model of the whole run, written from the rules
// for lines, kinds and blocks; only the rendering itself is shared.
struct Model {
  std::string out;
  bool ended_abnormally = false;
  std::string bad_input;  // for a line that is not UTF-8: the diagnostic it ends with
};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Appends one block to m.out, or returns false and appends nothing when the rendered docs are not
// valid UTF-8, which the caller turns into an abnormal end.
bool model_print(Model& m, bool doc, bool module, std::string_view block) {
  const std::string_view text = common::trim_trailing_white_space(block);
  if (doc) {
    const std::string html = markdown::render(text);
    if (!common::is_valid_utf8(html)) return false;
    m.out += std::string("<div class=\"") + (module ? "docs module" : "docs") + "\">" + html + "</div>\n";
    return true;
  }
  m.out += "<pre class=\"code\">";
  for (char c : text) {
    if (c == '<') m.out += "&lt;";
    else if (c == '>') m.out += "&gt;";
    else m.out += c;
  }
  m.out += "</pre>\n";
  return true;
}

Model model_run(std::string_view input) {
  Model m;
  bool prev_doc = false, prev_module = false;
  std::string block;
  std::size_t at = 0;
  for (std::size_t number = 1; at < input.size(); ++number) {
    std::size_t end = input.find('\n', at);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = input.substr(at);
      at = input.size();
    } else {
      line = input.substr(at, end - at);
      // A \r goes only when a \n follows it: "a\r\n" gives "a", while a last line "a\r" without a
      // line feed keeps it.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      at = end + 1;
    }
    if (!common::is_valid_utf8(line)) {
      // Character by character: the first byte that starts none of one to four bytes.
      std::size_t bad = 0;
      // Grows k until the k bytes at bad are valid, then steps over them and starts again at 1.
      // For the bytes 61 C3 A9 FF, bad goes 0, 1, 3 and the message says byte 4. The loop relies
      // on the line being invalid to stop before its end.
      for (std::size_t k = 1; k <= 4;)
        if (common::is_valid_utf8(line.substr(bad, k))) bad += std::exchange(k, 1);
        else ++k;
      m.ended_abnormally = true;
      m.bad_input = std::string(common::invalid_utf8_message) + " (line " + std::to_string(number) + ", byte " +
                    std::to_string(bad + 1) + ")";
      return m;
    }
    bool doc = false;
    std::string_view text = line;
    const std::string_view rest = line.substr(common::leading_white_space(line));
    if (!rest.empty()) {
      // The markers with a space come first, so one space at most is dropped: "///  x" leaves "
      // x".
      for (std::string_view marker : {"//! ", "/// ", "//!", "///"}) {
        if (starts_with(rest, marker)) {
          doc = true;
          text = rest.substr(marker.size());
          break;
        }
      }
    }
    // Tested on line, not on rest: an indented //! is still docs but not module.
    const bool module = starts_with(line, "//!");
    // Blank lines alone are not printed when the kind changes but join what follows: an empty line
    // and then "/// a" make one docs block.
    if (!common::is_all_white_space(block) && doc != prev_doc) {
      if (!model_print(m, prev_doc, prev_module, block)) {
        m.ended_abnormally = true;
        return m;
      }
      block.clear();
    }
    block += text;
    block += '\n';
    prev_doc = doc;
    prev_module = module;
  }
  // Empty input gets here too and yields one empty code block.
  if (!model_print(m, prev_doc, false, block)) m.ended_abnormally = true;
  return m;
}

}  // namespace

std::string check_leafpress(std::string_view input) {
  const Outcome o = run_leafpress(input);
  const Model m = model_run(input);
  if (o.status != 0 && o.status != common::exit_abnormal) return "status " + std::to_string(o.status);
  if ((o.status == common::exit_abnormal) != m.ended_abnormally)
    return m.ended_abnormally ? "the run should have ended abnormally" : "an abnormal end without a cause";
  if (o.status == 0 && !o.diagnostic.empty()) return "a diagnostic after a complete run";
  if (o.status != 0 && o.diagnostic.empty()) return "an abnormal end without a diagnostic";
  if (!m.bad_input.empty() && o.diagnostic != m.bad_input)
    return "the diagnostic for invalid UTF-8 is not \"" + m.bad_input + "\"";
  if (o.out != m.out) {
    std::size_t at = 0;
    while (at < o.out.size() && at < m.out.size() && o.out[at] == m.out[at]) ++at;
    return "output differs from the model at byte " + std::to_string(at) + " (got " +
           std::to_string(o.out.size()) + " bytes, expected " + std::to_string(m.out.size()) + ")";
  }
  return {};
}

}  // namespace fuzz_checks
