#include "common/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common/unicode.h"

namespace common {
namespace {

constexpr std::size_t read_size = 128 * 1024;
constexpr std::size_t shrink_above = 16 * read_size;

// The "\n"s in [p, p + size). In blocks of 240 bytes a byte-wide sum cannot
// overflow, and the compilers turn the fixed-length loop into vector code.
std::size_t count_newlines(const char* p, std::size_t size) {
  constexpr std::size_t block = 240;
  std::size_t count = 0;
  for (; size >= block; p += block, size -= block) {
    unsigned char in_block = 0;
    for (std::size_t i = 0; i < block; ++i) in_block = static_cast<unsigned char>(in_block + (p[i] == '\n'));
    count += in_block;
  }
  for (; size > 0; ++p, --size) count += *p == '\n';
  return count;
}

// Notes where the first bad byte of the line [line_start, ...) stands, its
// bytes before it being valid for `valid` bytes.
LineStatus invalid_at(LineReader& reader, std::size_t line_start, std::size_t valid) {
  reader.bad_line =
      reader.lines_dropped + count_newlines(reader.data.data() + reader.counted, line_start - reader.counted) + 1;
  reader.bad_byte = valid + 1;
  return LineStatus::InvalidUtf8;
}

// Makes room for at least read_size more bytes after the held ones, moving the
// unreturned bytes to the front first.
void make_room(LineReader& reader) {
  if (reader.start > 0) {
    reader.lines_dropped += count_newlines(reader.data.data() + reader.counted, reader.start - reader.counted);
    reader.counted = 0;
    const std::size_t kept = reader.size - reader.start;
    std::memmove(reader.data.data(), reader.data.data() + reader.start, kept);
    reader.size = kept;
    reader.checked_end = reader.checked_end > reader.start ? reader.checked_end - reader.start : 0;
    reader.start = 0;
  }
  std::size_t capacity = read_size;
  while (capacity < reader.size + read_size) capacity *= 2;
  // A buffer that one long line grew is given back once the line is taken,
  // so that it is not held while the block it ended up in is printed.
  const std::size_t held = reader.data.capacity();
  const bool oversized = held > shrink_above && held > 2 * capacity;
  if (held - reader.size >= read_size && !oversized) return;
  if (oversized) {
    GrowableText smaller;
    smaller.use_small_pages();
    smaller.reserve(capacity);
    smaller.append(reader.data.data(), reader.size);
    reader.data = std::move(smaller);
    return;
  }
  // Growth keeps the bytes held; a large buffer is remapped, not copied.
  reader.data.resize(reader.size);
  reader.data.reserve(std::max(capacity, 2 * held));
}

// One read() into the free space; false on a read error.
bool fill(LineReader& reader) {
  make_room(reader);
  for (;;) {
    const ssize_t n = ::read(reader.fd, reader.data.data() + reader.size, reader.data.capacity() - reader.size);
    if (n > 0) {
      reader.size += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      reader.at_end = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking descriptor: wait for input
      pollfd p{reader.fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (errno == EBADF) {  // standard input not open: empty input
      reader.at_end = true;
      return true;
    }
    reader.error = errno;
    return false;
  }
}

LineStatus finish(LineReader& reader, std::string_view& line, std::string_view text) {
  line = text;
  const std::size_t valid = valid_utf8_prefix(text);
  if (valid == text.size()) return LineStatus::Read;
  return invalid_at(reader, static_cast<std::size_t>(text.data() - reader.data.data()), valid);
}

// Checks every complete line held, from the line ending at `end` on, in one
// pass: no UTF-8 sequence holds a "\n", so the lines are valid exactly when
// their concatenation is. Past the first bad byte, lines are checked one by one,
// so the bad one is still reported where it stands.
void check_lines_ahead(LineReader& reader, std::size_t end) {
  const char* base = reader.data.data();
  const char* last_newline = static_cast<const char*>(
      ::memrchr(base + end, '\n', reader.size - end));
  const std::size_t limit = static_cast<std::size_t>(last_newline - base);
  const std::size_t from = std::max(reader.start, reader.checked_end);
  const std::size_t valid = from + valid_utf8_prefix(std::string_view(base + from, limit - from));
  if (valid == limit) {
    reader.checked_end = limit;
  } else if (const void* before = ::memrchr(base + from, '\n', valid - from)) {
    reader.checked_end = static_cast<std::size_t>(static_cast<const char*>(before) - base);
  }
}

// At the end of input: the bytes after the last "\n", if any, are the last line.
LineStatus take_last_line(LineReader& reader, std::string_view& line) {
  if (reader.start == reader.size) return LineStatus::End;
  const std::string_view text(reader.data.data() + reader.start, reader.size - reader.start);
  reader.start = reader.size;
  reader.scanned = 0;
  return finish(reader, line, text);
}

}  // namespace

std::string invalid_utf8_diagnostic(const LineReader& reader) {
  return std::string(invalid_utf8_message) + " (line " + std::to_string(reader.bad_line) + ", byte " +
         std::to_string(reader.bad_byte) + ")";
}

// Small pages: a huge page is faulted in whole at its first byte, and the
// bytes are given back as they are taken.
LineReader line_reader_for_fd(int fd) {
  LineReader reader;
  reader.fd = fd;
  reader.data.use_small_pages();
  return reader;
}

LineReader line_reader_for_bytes(std::string_view bytes) {
  LineReader reader;
  reader.data.use_small_pages();
  reader.data.reserve(bytes.size() + 1);
  reader.data.append(bytes);
  reader.size = bytes.size();
  reader.at_end = true;
  return reader;
}

void release_taken(LineReader& reader, const char* upto) {
  constexpr std::size_t page = 4096;
  constexpr std::size_t least = 64 * 1024;  // below this a system call costs more than it saves
  char* const base = reader.data.data();
  const std::size_t end = std::min(static_cast<std::size_t>(upto - base), reader.start);
  const auto first = (reinterpret_cast<std::uintptr_t>(base + reader.counted) + page - 1) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(base + end) & ~(page - 1);
  if (last < first || last - first < least) return;
  const std::size_t counted = static_cast<std::size_t>(reinterpret_cast<char*>(last) - base);
  // The "\n"s are counted first: diagnostics still need them once the bytes are gone.
  reader.lines_dropped += count_newlines(base + reader.counted, counted - reader.counted);
  reader.counted = counted;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool hand_over_line(LineReader& reader, std::string_view text, GrowableText& to) {
  const char* const base = reader.data.data();
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto from = reinterpret_cast<std::uintptr_t>(base);
  if (!to.empty() || text.empty() || at < from || at - from > reader.start) return false;
  const std::size_t offset = at - from;
  if (text.size() > reader.start - offset) return false;
  const std::string_view line_end(text.data() + text.size(), reader.start - offset - text.size());
  const bool ends_line = text.back() == '\n';
  if (!(line_end.empty() || (!ends_line && (line_end == "\n" || line_end == "\r\n")))) return false;
  // The "\n"s of what goes are counted first: diagnostics still need them.
  // The text is one line, so only its line end is one.
  reader.lines_dropped += count_newlines(base + reader.counted, offset - reader.counted) +
                          (ends_line || !line_end.empty() ? 1 : 0);
  reader.counted = 0;
  const std::size_t kept = reader.size - reader.start;
  to.take_storage(reader.data, offset, text.size());
  reader.data.reserve(kept + read_size);
  reader.data.append(base + reader.start, kept);
  reader.size = kept;
  reader.checked_end = reader.checked_end > reader.start ? reader.checked_end - reader.start : 0;
  reader.start = 0;
  return true;
}

LineStatus read_line(LineReader& reader, std::string_view& line) {
  for (;;) {
    const char* base = reader.data.data();
    const std::size_t from = reader.start + reader.scanned;
    if (from < reader.size) {
      if (const void* nl = std::memchr(base + from, '\n', reader.size - from)) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
        std::size_t stop = end;
        if (stop > reader.start && base[stop - 1] == '\r') --stop;
        const std::string_view text(base + reader.start, stop - reader.start);
        if (end > reader.checked_end) check_lines_ahead(reader, end);
        reader.start = end + 1;
        reader.scanned = 0;
        if (end <= reader.checked_end) {
          line = text;
          return LineStatus::Read;
        }
        return finish(reader, line, text);
      }
    }
    reader.scanned = reader.size - reader.start;
    if (reader.at_end) return take_last_line(reader, line);
    if (!fill(reader)) return LineStatus::ReadError;
  }
}

LineStatus read_lines(LineReader& reader, std::string_view& lines) {
  for (;;) {
    const char* base = reader.data.data();
    const std::size_t from = reader.start + reader.scanned;
    if (from < reader.size) {
      if (const void* nl = ::memrchr(base + from, '\n', reader.size - from)) {
        const std::size_t start = reader.start;
        std::size_t limit = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
        if (limit > reader.checked_end) {
          // One pass over them all, as in check_lines_ahead.
          const std::size_t checked = std::max(start, reader.checked_end);
          const std::size_t valid =
              checked + valid_utf8_prefix(std::string_view(base + checked, limit - checked));
          if (valid < limit) {
            const void* before = ::memrchr(base + start, '\n', valid - start);
            if (before == nullptr) {  // the first line is the bad one
              const void* own_end = std::memchr(base + valid, '\n', limit - valid);
              reader.start = static_cast<std::size_t>(static_cast<const char*>(own_end) - base) + 1;
              reader.scanned = 0;
              lines = std::string_view(base + start, reader.start - start);
              return invalid_at(reader, start, valid - start);
            }
            limit = static_cast<std::size_t>(static_cast<const char*>(before) - base) + 1;
          }
          reader.checked_end = limit;
        }
        lines = std::string_view(base + start, limit - start);
        reader.start = limit;
        reader.scanned = 0;
        return LineStatus::Read;
      }
    }
    reader.scanned = reader.size - reader.start;
    if (reader.at_end) return take_last_line(reader, lines);
    if (!fill(reader)) return LineStatus::ReadError;
  }
}

}  // namespace common
