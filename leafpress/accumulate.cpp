#include "leafpress/accumulate.h"

#include "common/line_split.h"
#include "common/unicode.h"

namespace leafpress {
namespace {

bool print_block(Accumulator& acc, bool module, common::Output& output) {
  bool printed = true;
  if (acc.prev_kind == LineKind::Code) {
    acc.buffers.code.print(output);
  } else {
    // Documentation with text is rendered where it was gathered.
    printed = acc.block_has_text ? print_owned_doc_block(acc.doc_text, module, acc.buffers, output)
                                 : print_doc_block(acc.buffers.code.text(), module, acc.buffers, output);
    acc.buffers.code.clear();
    acc.doc_text.clear();
  }
  acc.block_has_text = false;
  return printed;
}

bool take_line(Accumulator& acc, const ClassifiedLine& line, common::Output& output) {
  // A block of whitespace only never stands alone: it opens the next block.
  if (acc.block_has_text && line.kind != acc.prev_kind && !print_block(acc, acc.prev_module, output)) return false;
  if (!acc.block_has_text && !common::is_all_white_space(line.text)) {
    acc.block_has_text = true;
    if (line.kind == LineKind::Doc) {
      acc.doc_text.assign(acc.buffers.code.text());
      acc.buffers.code.clear();
    }
  }
  if (acc.block_has_text && line.kind == LineKind::Doc) {
    acc.doc_text += line.text;
    acc.doc_text += '\n';
  } else {
    acc.buffers.code.append_escaped_line(line.text);
  }
  acc.prev_kind = line.kind;
  acc.prev_module = line.module;
  return true;
}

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
  // as the block holds them, line ends included: they are escaped a run at a
  // time, from here. The run is always taken in before add_lines returns, as
  // the input may move.
  const char* run = nullptr;
  // Within a run, the lines before the next byte that next_unplain finds are
  // all code; the search is made again once the line of that byte is done.
  const char* search_from;
};

// Cuts a last line without "\n" (the end of input) off lines and returns it.
std::string_view split_off_last_line(std::string_view& lines) {
  if (lines.empty() || lines.back() == '\n') return {};
  const std::size_t cut = lines.rfind('\n') + 1;  // 0 when there is none
  const std::string_view last = lines.substr(cut);
  lines = lines.substr(0, cut);
  return last;
}

// Within a run, passes over the lines that can only be code, without looking
// at them one by one; false when they go on to the end.
bool skip_plain_code(Walk& walk) {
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

Line next_line(Walk& walk) {
  const char* const nl = walk.ends.next();
  return {walk.p, nl != walk.p && nl[-1] == '\r' ? nl - 1 : nl, nl};
}

void end_run(Walk& walk, CodeFragment& code, const char* upto) {
  code.append_escaped({walk.run, static_cast<std::size_t>(upto - walk.run)});
  walk.run = nullptr;
}

// Takes a code line into the run. A "\r" before its "\n" is not the block's:
// the run ends before it and starts again after the "\n".
void extend_run(Walk& walk, CodeFragment& code, const Line& line) {
  if (line.stop == line.nl) return;
  code.append_escaped_line({walk.run, static_cast<std::size_t>(line.stop - walk.run)});
  walk.run = line.nl + 1;
}

// A documentation line that goes on a documentation block with text: its
// text and the "\n" after it in one piece, unless a "\r" stands between.
void append_doc_line(Accumulator& acc, const ClassifiedLine& classified, const Line& line) {
  const char* const text = classified.text.data();
  if (line.stop == line.nl) {
    acc.doc_text.append(text, static_cast<std::size_t>(line.nl + 1 - text));
  } else {
    acc.doc_text.append(text, static_cast<std::size_t>(line.stop - text));
    acc.doc_text += '\n';
  }
  acc.prev_module = classified.module;
}

}  // namespace

bool add_lines(Accumulator& acc, std::string_view lines, common::Output& output) {
  const std::string_view last = split_off_last_line(lines);
  CodeFragment& code = acc.buffers.code;
  Walk walk{lines.data(), lines.data() + lines.size(), common::LineEnds(lines), nullptr, lines.data()};
  while (walk.p != walk.end && skip_plain_code(walk)) {
    const Line line = next_line(walk);
    walk.p = line.nl + 1;
    const ClassifiedLine classified = classify({line.begin, static_cast<std::size_t>(line.stop - line.begin)});
    if (walk.run != nullptr) {
      if (classified.kind == LineKind::Code) {
        extend_run(walk, code, line);
        continue;
      }
      end_run(walk, code, line.begin);
    } else if (classified.kind == LineKind::Doc && acc.prev_kind == LineKind::Doc && acc.block_has_text) {
      append_doc_line(acc, classified, line);
      continue;
    }
    if (!take_line(acc, classified, output)) return false;
    if (acc.block_has_text && acc.prev_kind == LineKind::Code) walk.run = line.nl + 1;
  }
  if (walk.run != nullptr) end_run(walk, code, walk.end);
  return last.empty() || take_line(acc, classify(last), output);
}

bool end_of_input(Accumulator& acc, common::Output& output) { return print_block(acc, false, output); }

}  // namespace leafpress
