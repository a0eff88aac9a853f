/*
 * Packs colour tokens into bytes and keeps the packed runs in one temporary file, to be read back
 * when their text is needed again. pack_tokens and get_token are the two halves of one format:
 * each token is coded relative to the end of the one before, so a run decodes only from its start
 * and in order. TokenStore appends a run and hands back a record of where it lies. open_reader
 * checks that record against the text, and TokenReader then decodes in chunks through the store's
 * own descriptor, so the store must outlive its readers.
 */
#include "page/token_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include "page/file_reading.h"
#include "page/temp_files.h"

namespace page {
namespace {

// Seven bits go out per byte, lowest first, and the top bit says that more follow: 300 becomes
// 0xAC 0x02.
void put_varint(std::uint64_t value, std::string& out) {
  while (value >= 0x80) {
    out += static_cast<char>(static_cast<unsigned char>(value | 0x80));
    value >>= 7;
  }
  out += static_cast<char>(static_cast<unsigned char>(value));
}

// Reads a varint of at most 32 bits at `at`; false past the end or when longer.
bool get_varint(std::string_view in, std::size_t& at, std::uint32_t& value) {
  // Wider than the result, so that a fifth byte carrying bits above the 32nd is seen by the range
  // check and refused instead of being cut off.
  std::uint64_t v = 0;
  for (unsigned shift = 0; shift < 35; shift += 7) {
    if (at >= in.size()) return false;
    const auto byte = static_cast<unsigned char>(in[at++]);
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      if (v > UINT32_MAX) return false;
      value = static_cast<std::uint32_t>(v);
      return true;
    }
  }
  return false;
}

// The kind byte: colour in the low four bits, name kind in the next three,
// and whether a path distance follows in the top one.
constexpr unsigned colour_count = 10;
constexpr unsigned name_count = 7;
constexpr unsigned char has_path = 0x80;

// The longest a packed token can be: three varints of 32 bits and the byte.
constexpr std::size_t max_packed_token = 3 * 5 + 1;

// Reads one token at `at` after the one that ended at `previous_end`.
bool get_token(std::string_view in, std::size_t& at, std::uint32_t previous_end, CodeToken& token) {
  std::uint32_t gap = 0, length = 0, distance = 0;
  if (!get_varint(in, at, gap) || !get_varint(in, at, length) || at >= in.size()) return false;
  const auto kind = static_cast<unsigned char>(in[at++]);
  // Checked before the casts below, so that a damaged byte never becomes a colour or name kind
  // outside the counts.
  if ((kind & 0x0F) >= colour_count || ((kind >> 4) & 0x07) >= name_count) return false;
  if ((kind & has_path) != 0 && !get_varint(in, at, distance)) return false;
  // Summed in 64 bits: gap and length can each be near the 32-bit limit, and a wrapped sum would
  // slip past the check.
  const std::uint64_t start = std::uint64_t{previous_end} + gap;
  if (start + length > UINT32_MAX || distance > start) return false;
  token.start = static_cast<std::uint32_t>(start);
  token.end = static_cast<std::uint32_t>(start + length);
  token.path_start = static_cast<std::uint32_t>(start - distance);
  token.colour = static_cast<TokenClass>(kind & 0x0F);
  token.name = static_cast<NameKind>((kind >> 4) & 0x07);
  return true;
}

}  // namespace

void pack_tokens(const std::vector<CodeToken>& tokens, PackedTokens& packed) {
  std::string& out = packed.bytes;
  std::uint32_t& previous_end = packed.previous_end;
  for (const CodeToken& token : tokens) {
    // Tokens are in order and do not overlap; one that did would not be
    // packed faithfully, so the whole is packed as nothing that unpacks.
    if (token.start < previous_end || token.end < token.start || token.path_start > token.start) {
      // The count is not raised, so a reader of count tokens stops before this byte and the check
      // for leftover bytes fails. The maximal previous_end turns away later tokens that start
      // below it, should another run be added.
      out += '\xFF';
      previous_end = UINT32_MAX;
      return;
    }
    // After an end at 10, a token from 12 to 15 whose path starts at 5 is stored as gap 2, length
    // 3, the kind byte with its top bit set, and distance 7: four bytes.
    put_varint(token.start - previous_end, out);
    put_varint(token.end - token.start, out);
    const std::uint32_t distance = token.start - token.path_start;
    out += static_cast<char>(static_cast<unsigned char>(static_cast<unsigned>(token.colour) |
                                                        (static_cast<unsigned>(token.name) << 4) |
                                                        (distance != 0 ? has_path : 0)));
    if (distance != 0) put_varint(distance, out);
    previous_end = token.end;
    ++packed.count;
  }
}

bool unpack_tokens(std::string_view packed, std::size_t count, std::vector<CodeToken>& tokens) {
  tokens.clear();
  tokens.reserve(count);
  std::size_t at = 0;
  std::uint32_t previous_end = 0;
  for (std::size_t k = 0; k < count; ++k) {
    CodeToken token;
    if (!get_token(packed, at, previous_end, token)) return false;
    tokens.push_back(token);
    previous_end = token.end;
  }
  return at == packed.size();
}

// std::hash promises equal values only within one run of the program, so a hash must not be kept
// for a later run.
std::size_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

TokenStore::TokenStore(int dir, bool unnamed) {
  if (unnamed) fd_ = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // A name that a later run sweeps, should this one end before the unlink.
  const std::string name = temporary_name(UINT_MAX);
  fd_ = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The open descriptor keeps the file usable without its name until the destructor closes it.
  if (fd_ >= 0) unlinkat(dir, name.c_str(), 0);
}

TokenStore::~TokenStore() {
  if (fd_ >= 0) close(fd_);
}

StoredTokens TokenStore::store(const std::vector<CodeToken>& tokens, std::string_view text) {
  PackedTokens packed;
  pack_tokens(tokens, packed);
  return store(packed, text);
}

StoredTokens TokenStore::store(const PackedTokens& packed, std::string_view text) {
  StoredTokens where;
  const StoredBytes bytes = store_bytes(packed.bytes);
  if (!bytes.stored) return where;
  where.stored = true;
  where.offset = bytes.offset;
  where.bytes = bytes.bytes;
  where.count = packed.count;
  where.text_size = text.size();
  where.text_hash = text_hash(text);
  return where;
}

// fetch_add reserves a separate range for each call, so threads write side by side without a lock.
// A failed write leaves its range unused.
StoredBytes TokenStore::store_bytes(std::string_view bytes) {
  StoredBytes where;
  if (fd_ < 0) return where;
  where.offset = end_.fetch_add(bytes.size());
  where.bytes = bytes.size();
  where.stored = write_at(fd_, bytes, where.offset);
  return where;
}

bool TokenStore::load_bytes(const StoredBytes& where, std::string& bytes) const {
  bytes.clear();
  if (fd_ < 0 || !where.stored) return false;
  bytes.resize(static_cast<std::size_t>(where.bytes));
  if (read_at(fd_, bytes.data(), bytes.size(), where.offset)) return true;
  bytes.clear();
  return false;
}

bool TokenStore::load(const StoredTokens& where, std::string_view text, std::vector<CodeToken>& tokens) const {
  tokens.clear();
  TokenReader reader;
  if (!open_reader(where, text, reader)) return false;
  tokens.reserve(where.count);
  // The result is not looked at: read also returns false for a count of zero, which is no failure,
  // and whole() reports the real ones. On failure the tokens read so far stay in the vector.
  reader.read(tokens, where.count);
  return reader.whole();
}

bool TokenStore::open_reader(const StoredTokens& where, std::string_view text, TokenReader& reader) const {
  reader = TokenReader();
  // The sizes are compared first, which spares hashing a text that plainly differs.
  if (fd_ < 0 || !where.stored || where.text_size != text.size() || where.text_hash != text_hash(text)) return false;
  reader.fd_ = fd_;
  reader.read_to_ = where.offset;
  reader.end_ = where.offset + where.bytes;
  reader.left_ = where.count;
  reader.text_size_ = text.size();
  return true;
}

bool TokenReader::read(std::vector<CodeToken>& tokens, std::size_t count) {
  // Read in chunks, so that only the tokens themselves take memory.
  constexpr std::size_t chunk = 1u << 16;
  if (failed_ || left_ == 0) return false;
  for (std::size_t n = 0; n < count && left_ > 0; ++n) {
    // Refills while fewer than 16 bytes are unread, so that no token is cut at a chunk's end. With
    // 10 bytes left, those move to the front and up to 65536 new ones follow them. Near the end of
    // the range a short buffer is normal.
    if (buffer_.size() - at_ < max_packed_token && read_to_ < end_) {
      buffer_.erase(0, at_);
      at_ = 0;
      const std::size_t kept = buffer_.size();
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end_ - read_to_));
      buffer_.resize(kept + want);
      if (!read_at(fd_, buffer_.data() + kept, want, read_to_)) {
        failed_ = true;
        return false;
      }
      read_to_ += want;
    }
    CodeToken token;
    // A token ending past the text is refused, so a caller can use its positions to cut the text
    // without checking them again.
    if (!get_token(buffer_, at_, previous_end_, token) || token.end > text_size_) {
      failed_ = true;
      return false;
    }
    tokens.push_back(token);
    previous_end_ = token.end;
    --left_;
  }
  return true;
}

// Bytes left in the buffer or the range after the last counted token mean that the count and the
// bytes do not belong together.
bool TokenReader::whole() const { return !failed_ && left_ == 0 && at_ == buffer_.size() && read_to_ == end_; }

}  // namespace page
