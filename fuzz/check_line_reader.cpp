#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "common/line_reader.h"
#include "common/unicode.h"
#include "fuzz/checks.h"

namespace fuzz_checks {
namespace {

constexpr std::size_t read_size = 128 * 1024;  // the reader's read() size

struct Step {
  common::LineStatus status;
  std::string line;
  std::size_t bad_line = 0;  // for InvalidUtf8: where the first bad byte stands
  std::size_t bad_byte = 0;
  bool operator==(const Step&) const = default;
};

// Lines as the rules cut them, up to the first that is not UTF-8.
std::vector<Step> model_lines(std::string_view text) {
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      at = end + 1;
    }
    if (!common::is_valid_utf8(line)) {
      steps.push_back({common::LineStatus::InvalidUtf8, std::string(line), steps.size() + 1,
                       common::valid_utf8_prefix(line) + 1});
      return steps;
    }
    steps.push_back({common::LineStatus::Read, std::string(line)});
  }
  steps.push_back({common::LineStatus::End, ""});
  return steps;
}

// A step as a reader reports it, the place of a bad byte included.
Step step_of(common::LineStatus status, std::string_view line, const common::LineReader& reader) {
  if (status == common::LineStatus::End) return {status, ""};
  if (status != common::LineStatus::InvalidUtf8) return {status, std::string(line)};
  return {status, std::string(line), reader.bad_line, reader.bad_byte};
}

std::vector<Step> reader_lines(common::LineReader& reader) {
  std::vector<Step> steps;
  for (;;) {
    std::string_view line;
    const common::LineStatus status = common::read_line(reader, line);
    steps.push_back(step_of(status, line, reader));
    if (status != common::LineStatus::Read) return steps;
  }
}

// The same through read_lines, which hands over runs of whole lines: each run
// is split here by the same rules.
std::vector<Step> reader_lines_in_runs(common::LineReader& reader) {
  std::vector<Step> steps;
  for (;;) {
    std::string_view lines;
    const common::LineStatus status = common::read_lines(reader, lines);
    if (status != common::LineStatus::Read) {
      std::string_view line = lines.substr(0, lines.find('\n'));
      if (lines.find('\n') != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      steps.push_back(step_of(status, line, reader));
      return steps;
    }
    if (lines.empty()) return steps;  // a run of no lines: reported by the comparison
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      std::string_view line = lines.substr(0, end);
      if (end != std::string_view::npos) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.remove_prefix(end + 1);
      } else {
        lines = {};
      }
      steps.push_back({common::LineStatus::Read, std::string(line)});
    }
  }
}

std::string first_difference(const std::vector<Step>& got, const std::vector<Step>& want) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (!(got[i] == want[i])) return "line " + std::to_string(i + 1) + " differs";
  return "the readers stop after " + std::to_string(got.size()) + " lines, the rules after " +
         std::to_string(want.size());
}

// The first two bytes place the rest across the reader's first read
// boundary, behind lines of padding whose last one runs into it. Built as a
// new string: assigning the input to an existing one made g++ 12 at -O3 warn
// of an overlap (-Wrestrict) that cannot happen.
std::string placed_across_read_boundary(std::string_view input) {
  if (input.size() < 2) return std::string(input);
  const std::size_t before = (static_cast<unsigned char>(input[0]) << 8 | static_cast<unsigned char>(input[1])) % 8192;
  static const std::string padding = [] {
    std::string lines;
    while (lines.size() + 64 <= read_size) lines += std::string(63, 'a') + "\n";
    return lines;
  }();
  const std::size_t pad = read_size - before;
  const std::size_t whole_lines = std::min(padding.size(), pad / 64 * 64);
  std::string text;
  text.reserve(pad + input.size());
  text.append(padding, 0, whole_lines);
  text.append(pad - text.size(), 'b');
  text += input.substr(2);
  return text;
}

}  // namespace

std::string check_line_reader(std::string_view input) {
  const std::string text = placed_across_read_boundary(input);
  const std::vector<Step> want = model_lines(text);

  for (const bool in_runs : {false, true}) {
    const std::string how = in_runs ? " (read_lines)" : " (read_line)";
    auto read_all = [&](common::LineReader& reader) {
      return in_runs ? reader_lines_in_runs(reader) : reader_lines(reader);
    };
    common::LineReader from_bytes = common::line_reader_for_bytes(text);
    if (const auto got = read_all(from_bytes); got != want) return "bytes reader" + how + ": " + first_difference(got, want);

    const int fd = memfd_create("line-reader-input", 0);
    if (fd < 0) return {};  // no memfd here: nothing to check
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(fd, text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    common::LineReader from_fd = common::line_reader_for_fd(fd);
    const auto got = read_all(from_fd);
    close(fd);
    if (got != want) return "descriptor reader" + how + ": " + first_difference(got, want);
  }
  return {};
}

}  // namespace fuzz_checks
