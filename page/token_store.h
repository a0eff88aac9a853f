// Colour tokens kept on disk between a site's two passes, so that each file
// is parsed once and memory still follows the largest file, not the tree:
// the first pass packs each file's tokens into one temporary file of the
// output folder (a few bytes a token), the second reads its range back.
// A page's item facts wait there too, until the search index is made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/highlight.h"

namespace page {

// Tokens packed: per token the gap from the previous token's end, its
// length, and its colour and name kind in a byte, with the path's distance
// when it has one. Packed a run at a time, in order.
struct PackedTokens {
  std::string bytes;
  std::size_t count = 0;
  std::uint32_t previous_end = 0;
};
void pack_tokens(const std::vector<CodeToken>& tokens, PackedTokens& packed);

// The tokens of packed (count of them); false when it is not what
// pack_tokens made of that many.
bool unpack_tokens(std::string_view packed, std::size_t count, std::vector<CodeToken>& tokens);

// Where one file's tokens are in the store, and what text they were read
// from (its size and hash), so that a file changed between the passes is
// not shown with another text's tokens.
struct StoredTokens {
  bool stored = false;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::size_t count = 0;
  std::size_t text_size = 0;
  std::size_t text_hash = 0;
};

std::size_t text_hash(std::string_view text);

// Where bytes stored as they are lie in the store.
struct StoredBytes {
  bool stored = false;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

class TokenReader;

class TokenStore {
 public:
  // A file without a name in folder dir (O_TMPFILE), or failing that one
  // created under a temporary's name and unlinked at once; none when neither
  // can be made, and then nothing is stored.
  explicit TokenStore(int dir, bool unnamed = true);
  ~TokenStore();
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;

  bool open() const { return fd_ >= 0; }

  // Stores the tokens of text; what comes back is not stored when writing
  // failed (a full disk): the caller parses again. Safe from many threads.
  StoredTokens store(const std::vector<CodeToken>& tokens, std::string_view text);
  StoredTokens store(const PackedTokens& packed, std::string_view text);

  // The tokens stored for text; false when they were not stored, cannot be
  // read back, or were read from another text.
  bool load(const StoredTokens& where, std::string_view text, std::vector<CodeToken>& tokens) const;

  // The same a run at a time, in order (TokenReader::read): a long file's
  // tokens are then never all held.
  bool open_reader(const StoredTokens& where, std::string_view text, TokenReader& reader) const;

  // Bytes as they are; not stored when writing failed: the caller keeps them.
  StoredBytes store_bytes(std::string_view bytes);
  bool load_bytes(const StoredBytes& where, std::string& bytes) const;

 private:
  int fd_ = -1;
  std::atomic<std::uint64_t> end_{0};
};

class TokenReader {
 public:
  // Appends the next tokens, up to `count`; false once none are left, or
  // when the store cannot be read or holds what no packing made (then the
  // tokens already read stand, and no more come).
  bool read(std::vector<CodeToken>& tokens, std::size_t count);
  // Every token read, and nothing more in the store's range.
  bool whole() const;

 private:
  friend class TokenStore;
  int fd_ = -1;
  std::uint64_t read_to_ = 0, end_ = 0;
  std::size_t left_ = 0;
  std::size_t text_size_ = 0;
  std::string buffer_;
  std::size_t at_ = 0;  // next unread byte of buffer_
  std::uint32_t previous_end_ = 0;
  bool failed_ = false;
};

}  // namespace page
