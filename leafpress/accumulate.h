// Gathers consecutive lines of one kind into a block and hands the block to a
// sink as soon as a line of the other kind shows that it has ended.
//
// A sink takes each finished block: its kind, its text and the line where it
// starts. The text goes to the sink while the block is gathered, in pieces as
// the lines come, so that a sink can keep it in the form it needs (leafpress
// escapes code on the way) and no second copy of a block is made:
//
//   struct Sink {
//     // Wants each block's first line number, and the whitespace-only lines
//     // that open a code block as they were written ("///" rather than "").
//     static constexpr bool shows_source = ...;
//     void append_code(std::string_view text);       // code, its "\n"s included
//     void append_code_line(std::string_view text);  // one line of code, then "\n"
//     void append_doc(std::string_view text);        // documentation, likewise
//     // The block is whole. False stops the run (the sink says why).
//     bool finish_block(LineKind kind, bool module, std::size_t first_line);
//   };
//
// Inline: every line goes through here, and the sink's appends are its own
// fast path too.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string_view>

#include "common/growable_text.h"
#include "common/line_split.h"
#include "common/unicode.h"
#include "leafpress/classify.h"

namespace leafpress {

template <class S>
concept BlockSink = requires(S& sink, std::string_view text, LineKind kind, bool module, std::size_t line) {
  { S::shows_source } -> std::convertible_to<bool>;
  sink.append_code(text);
  sink.append_code_line(text);
  sink.append_doc(text);
  { sink.finish_block(kind, module, line) } -> std::same_as<bool>;
};

struct Accumulator {
  // The lines of a block that is still whitespace only; they go to the sink
  // with the first line that has text, under its kind.
  common::GrowableText blank;
  common::GrowableText blank_as_written;  // the same lines as written, for a sink that shows_source
  bool block_has_text = false;  // block holds a non-whitespace character
  // The previous line's kind, which is also the kind of the block being
  // gathered: a block of whitespace only goes on under the kind of its last line.
  LineKind prev_kind = LineKind::Code;
  bool prev_module = false;
  // Line numbers, counted only for a sink that shows_source: the lines before
  // counted_from in the lines being added, and where the block started.
  std::size_t lines_before = 0;
  const char* counted_from = nullptr;
  std::size_t first_line = 1;
};

namespace accumulate_detail {

// One line of the lines handed over: [begin, stop) is the line and nl its
// "\n"; a "\r" between stop and nl belongs to the line end.
struct Line {
  const char* begin;
  const char* stop;
  const char* nl;
};

// Where add_lines stands in the lines handed over.
struct Walk {
  const char* p;  // the start of the next line
  const char* end;
  common::LineEnds ends;
  // While the block is code with text, its lines stand in the input exactly
  // as the block holds them, line ends included: they go to the sink a run at
  // a time, from here. The run is always handed over before add_lines
  // returns, as the input may move.
  const char* run = nullptr;
  // Within a run, the lines before the next byte that next_unplain finds are
  // all code; the search is made again once the line of that byte is done.
  const char* search_from;
};

// The number of the line that starts at `begin`, for a sink that shows_source.
inline std::size_t line_number_at(Accumulator& acc, const char* begin) {
  acc.lines_before += static_cast<std::size_t>(std::count(acc.counted_from, begin, '\n'));
  acc.counted_from = begin;
  return acc.lines_before + 1;
}

// Hands the whitespace-only lines gathered so far to the sink under `kind`.
template <BlockSink Sink>
void hand_over_blank(Accumulator& acc, LineKind kind, Sink& sink) {
  if (acc.blank.empty()) return;  // most blocks have no blank lines before them
  if (kind == LineKind::Doc) {
    sink.append_doc(acc.blank);
  } else {
    sink.append_code(Sink::shows_source ? acc.blank_as_written : acc.blank);
  }
  acc.blank.clear();
  if constexpr (Sink::shows_source) acc.blank_as_written.clear();
}

// `as_written` is the line without its line end; `line` its classification.
template <BlockSink Sink>
bool take_line(Accumulator& acc, const ClassifiedLine& line, std::string_view as_written, Sink& sink) {
  // A block of whitespace only never stands alone: it opens the next block.
  if (acc.block_has_text && line.kind != acc.prev_kind) {
    acc.block_has_text = false;
    if (!sink.finish_block(acc.prev_kind, acc.prev_module, acc.first_line)) return false;
    if constexpr (Sink::shows_source) acc.first_line = line_number_at(acc, as_written.data());
  }
  if (!acc.block_has_text) {
    if (common::is_all_white_space(line.text)) {
      acc.blank += line.text;
      acc.blank += '\n';
      if constexpr (Sink::shows_source) {
        acc.blank_as_written += as_written;
        acc.blank_as_written += '\n';
      }
      acc.prev_kind = line.kind;
      acc.prev_module = line.module;
      return true;
    }
    acc.block_has_text = true;
    hand_over_blank(acc, line.kind, sink);
  }
  if (line.kind == LineKind::Doc) {
    sink.append_doc(line.text);
    sink.append_doc("\n");
  } else {
    sink.append_code_line(line.text);
  }
  acc.prev_kind = line.kind;
  acc.prev_module = line.module;
  return true;
}

// Cuts a last line without "\n" (the end of input) off lines and returns it.
inline std::string_view split_off_last_line(std::string_view& lines) {
  if (lines.empty() || lines.back() == '\n') return {};
  const std::size_t cut = lines.rfind('\n') + 1;  // 0 when there is none
  const std::string_view last = lines.substr(cut);
  lines = lines.substr(0, cut);
  return last;
}

// Within a run, passes over the lines that can only be code, without looking
// at them one by one; false when they go on to the end.
inline bool skip_plain_code(Walk& walk) {
  if (walk.run == nullptr || walk.p < walk.search_from) return true;
  const char* const unplain = next_unplain(walk.p, walk.end);
  if (unplain == walk.end) {
    walk.p = walk.end;
    return false;
  }
  walk.search_from = unplain + 1;
  if (const char* const start = common::line_start(walk.p, unplain); start != walk.p) {
    walk.p = start;
    walk.ends.seek(start);
  }
  return true;
}

inline Line next_line(Walk& walk) {
  const char* const nl = walk.ends.next();
  return {walk.p, nl != walk.p && nl[-1] == '\r' ? nl - 1 : nl, nl};
}

template <BlockSink Sink>
void end_run(Walk& walk, Sink& sink, const char* upto) {
  sink.append_code({walk.run, static_cast<std::size_t>(upto - walk.run)});
  walk.run = nullptr;
}

// Takes a code line into the run. A "\r" before its "\n" is not the block's:
// the run ends before it and starts again after the "\n".
template <BlockSink Sink>
void extend_run(Walk& walk, Sink& sink, const Line& line) {
  if (line.stop == line.nl) return;
  sink.append_code_line({walk.run, static_cast<std::size_t>(line.stop - walk.run)});
  walk.run = line.nl + 1;
}

// A documentation line that goes on a documentation block with text: its
// text and the "\n" after it in one piece, unless a "\r" stands between.
template <BlockSink Sink>
void append_doc_line(Accumulator& acc, const ClassifiedLine& classified, const Line& line, Sink& sink) {
  const char* const text = classified.text.data();
  if (line.stop == line.nl) {
    sink.append_doc({text, static_cast<std::size_t>(line.nl + 1 - text)});
  } else {
    sink.append_doc({text, static_cast<std::size_t>(line.stop - text)});
    sink.append_doc("\n");
  }
  acc.prev_module = classified.module;
}

}  // namespace accumulate_detail

// Adds whole lines as read_lines hands them over (each valid UTF-8, with its
// line end as it came; only the last may lack one), first finishing each
// block that a line ends. False when the sink could not take a block: the
// lines after it are not looked at.
template <BlockSink Sink>
[[nodiscard]] bool add_lines(Accumulator& acc, std::string_view lines, Sink& sink) {
  using namespace accumulate_detail;
  if constexpr (Sink::shows_source) acc.counted_from = lines.data();
  const std::string_view last = split_off_last_line(lines);
  Walk walk{lines.data(), lines.data() + lines.size(), common::LineEnds(lines), nullptr, lines.data()};
  while (walk.p != walk.end && skip_plain_code(walk)) {
    const Line line = next_line(walk);
    walk.p = line.nl + 1;
    const std::string_view as_written(line.begin, static_cast<std::size_t>(line.stop - line.begin));
    const ClassifiedLine classified = classify(as_written);
    if (walk.run != nullptr) {
      if (classified.kind == LineKind::Code) {
        extend_run(walk, sink, line);
        continue;
      }
      end_run(walk, sink, line.begin);
    } else if (classified.kind == LineKind::Doc && acc.prev_kind == LineKind::Doc && acc.block_has_text) {
      append_doc_line(acc, classified, line, sink);
      continue;
    }
    if (!take_line(acc, classified, as_written, sink)) return false;
    if (acc.block_has_text && acc.prev_kind == LineKind::Code) walk.run = line.nl + 1;
  }
  if (walk.run != nullptr) end_run(walk, sink, walk.end);
  if (!last.empty() && !take_line(acc, classify(last), last, sink)) return false;
  if constexpr (Sink::shows_source) line_number_at(acc, lines.data() + lines.size());
  return true;
}

// Finishes the last block, which always makes one, even an empty one; a
// documentation block here is never a module block. False as for add_lines.
template <BlockSink Sink>
[[nodiscard]] bool end_of_input(Accumulator& acc, Sink& sink) {
  if (!acc.block_has_text) accumulate_detail::hand_over_blank(acc, acc.prev_kind, sink);
  acc.block_has_text = false;
  return sink.finish_block(acc.prev_kind, false, acc.first_line);
}

}  // namespace leafpress
