/*
 * Cuts a Rust text into pieces at line starts, parses each piece on its own and joins the results
 * in the text's order. The cuts come from one function that both the reading and the counting
 * call, so the counts are of the very pieces that get parsed. Pieces are parsed on one thread or
 * two; their tokens are either handed to a callback in order or gathered into the reading. Item
 * anchors come last, once the items of all pieces stand together.
 */
#include "page/code_reading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "page/syntax_tree.h"

namespace page {
namespace {

// Takes the line without its "\n". Only the first column counts: "use a::b;" ends an item, an
// indented "x;" does not. A blank line yields ' ' for `first`, which stops the test before back()
// is called on an empty view.
bool ends_item(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line == "}" || line == "};" || line == "];" || line == ");") return true;
  const char first = line.empty() ? ' ' : line.front();
  const bool starts_word = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  return starts_word && line.back() == ';';
}

// Takes the line with its "\n", so a blank line starts with '\n' or '\r' and passes. '#' and '/'
// let a cut fall before attributes and comments, which then stay with the item below them.
bool starts_item(std::string_view line) {
  if (line.empty()) return false;
  const char first = line.front();
  return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '#' || first == '/' ||
         first == '\n' || first == '\r';
}

struct Piece {
  // Bytes [start, end) of the whole text, and the 1-based line there that the piece begins on.
  std::size_t start = 0, end = 0, first_line = 1;
  FileItems items;
  std::vector<CodeToken> tokens;
};

// Writes to its own piece alone, so two threads may run it on different pieces at once.
void read_piece(std::string_view source, Piece& piece, bool want_items, bool want_tokens) {
  const std::string_view text = source.substr(piece.start, piece.end - piece.start);
  const ParseScope scope;
  const SyntaxTree tree = parse_rust(text);
  if (want_items) append_rust_items(tree.get(), text, piece.first_line, piece.items);
  if (want_tokens) {
    piece.tokens = code_tokens(tree.get(), text);
    // Offsets count from the piece until here: 10 in a piece that starts at 40000 becomes 40010.
    for (CodeToken& token : piece.tokens) {
      token.start += static_cast<std::uint32_t>(piece.start);
      token.end += static_cast<std::uint32_t>(piece.start);
      token.path_start += static_cast<std::uint32_t>(piece.start);
    }
  }
}

}  // namespace

std::vector<std::size_t> piece_starts(std::string_view source) {
  // An empty text still has one piece, so starts.back() is valid from the first line on.
  std::vector<std::size_t> starts = {0};
  std::size_t at = 0;
  std::string_view previous;
  while (at < source.size()) {
    const std::size_t nl = source.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? source.size() : nl + 1;
    const std::string_view line = source.substr(at, end - at);
    const std::size_t size = at - starts.back();
    // The way out when no item boundary turns up: the line before no longer matters, but an
    // indented line still cannot be cut at, so a piece may grow past max_piece_bytes.
    const bool forced = size >= max_piece_bytes && !line.empty() &&
                        (line.front() == '#' || (line.front() >= 'a' && line.front() <= 'z') ||
                         (line.front() >= 'A' && line.front() <= 'Z'));
    if ((size >= piece_bytes && ends_item(previous) && starts_item(line)) || forced) {
      starts.push_back(at);
    }
    // Loses its "\n" for ends_item's whole-line comparisons; a last line without one is kept
    // entire.
    previous = line.substr(0, line.size() - (nl == std::string_view::npos ? 0 : 1));
    at = end;
  }
  return starts;
}

CodeReading read_code(std::string_view source, bool want_items, bool want_tokens, const TokenPieces* token_pieces) {
  CodeReading reading;
  const std::vector<std::size_t> starts = piece_starts(source);
  // Sized once and not resized while workers run, so their references into it hold.
  std::vector<Piece> pieces(starts.size());
  std::size_t line = 1;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    pieces[k].start = starts[k];
    pieces[k].end = k + 1 < starts.size() ? starts[k + 1] : source.size();
    pieces[k].first_line = line;
    line += static_cast<std::size_t>(
        std::count(source.begin() + static_cast<std::ptrdiff_t>(pieces[k].start),
                   source.begin() + static_cast<std::ptrdiff_t>(pieces[k].end), '\n'));
  }
  // A few threads for a long file only: a site's workers are busy with
  // other files, but its largest go first and would otherwise finish last.
  // Two at most: each holds a piece's tree, and each thread's allocations
  // stay in a heap of its own (a 2.5 MB file peaked at 190 MB on eight, 80 MB
  // on two).
  std::size_t longest = 0;
  for (const Piece& piece : pieces) longest = std::max(longest, piece.end - piece.start);
  // hardware_concurrency() may return 0 when it cannot tell, hence the max with 1.
  const unsigned threads =
      source.size() < threads_from_bytes || longest > one_thread_piece
          ? 1
          : static_cast<unsigned>(
                std::min<std::size_t>({pieces.size(), std::max(1u, std::thread::hardware_concurrency()), 2}));
  // Each piece's tokens are handed on as soon as those before it have been.
  std::mutex handing;
  // Read and written under the lock only: vector<bool> packs its flags, so two workers setting
  // neighbours would race.
  std::vector<bool> read(pieces.size(), false);
  std::size_t handed = 0;
  // Should piece 1 finish before piece 0, it is only marked; the call for piece 0 then hands on
  // both. The callback may run on a worker's thread, but one call at a time.
  const auto piece_read = [&](std::size_t k) {
    if (token_pieces == nullptr) return;
    const std::lock_guard lock(handing);
    read[k] = true;
    for (; handed < pieces.size() && read[handed]; ++handed) {
      (*token_pieces)(pieces[handed].tokens);
      // The swap gives the buffer back, where clear() would keep it.
      std::vector<CodeToken>().swap(pieces[handed].tokens);
    }
  };
  if (threads <= 1) {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      read_piece(source, pieces[k], want_items, want_tokens);
      piece_read(k);
    }
  } else {
    // fetch_add gives each index to one worker; a worker stops at the first index past the end.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (std::size_t k; (k = next.fetch_add(1)) < pieces.size();) {
          read_piece(source, pieces[k], want_items, want_tokens);
          piece_read(k);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  std::size_t token_count = 0;
  for (const Piece& piece : pieces) token_count += piece.tokens.size();
  reading.tokens.reserve(token_count);
  for (Piece& piece : pieces) {
    append_file_items(reading.items, std::move(piece.items));
    reading.tokens.insert(reading.tokens.end(), piece.tokens.begin(), piece.tokens.end());
    // Frees each piece as soon as it is joined, before the next is copied.
    piece = Piece{};
  }
  if (want_items) assign_item_anchors(reading.items);
  return reading;
}

// Counts bytes by kind without parsing: "x += 1;" is x, +, =, 1 and ; and so counts 5.
TokenCounts count_tokens(std::string_view source) {
  static constexpr auto kinds = [] {
    // 0 white space, 1 a word's byte, 2 a mark.
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
      const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
      t[static_cast<std::size_t>(c)] = word ? 1 : space ? 0 : 2;
    }
    return t;
  }();
  const std::vector<std::size_t> starts = piece_starts(source);
  TokenCounts counts;
  std::uint64_t first = 0, second = 0;  // the two largest pieces' counts
  std::size_t longest = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : source.size();
    longest = std::max(longest, end - starts[k]);
    std::uint64_t n = 0;
    std::uint8_t last = 0;
    for (std::size_t i = starts[k]; i < end; ++i) {
      const std::uint8_t kind = kinds[static_cast<unsigned char>(source[i])];
      n += kind == 2 || (kind == 1 && last != 1);
      last = kind;
    }
    counts.all += n;
    // Counts of 5, 9 and 7 leave first = 9 and second = 7.
    if (n > first) {
      second = first;
      first = n;
    } else if (n > second) {
      second = n;
    }
  }
  // Mirrors the choice of threads in read_code, and has to change with it. The number of cores is
  // not asked, so the figure is the same on any machine.
  const bool two_threads = source.size() >= threads_from_bytes && longest <= one_thread_piece && starts.size() > 1;
  counts.at_once = two_threads ? first + second : first;
  return counts;
}

FileItems read_rust_items(std::string_view source) { return read_code(source, true, false).items; }

}  // namespace page
