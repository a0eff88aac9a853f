#include "page/assets.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace page {
namespace {

std::string joined(const std::string_view* pieces, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += pieces[i];
  return text;
}

}  // namespace

std::string stylesheet() { return joined(stylesheet_pieces, stylesheet_piece_count); }
std::string script() { return joined(script_pieces, script_piece_count); }
std::string search_script() { return joined(search_script_pieces, search_script_piece_count); }

std::string_view highlighter_path() { return HIGHLIGHT_JS_PATH; }

std::optional<std::string> read_highlighter() {
  const int fd = open(HIGHLIGHT_JS_PATH, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

std::string csp_hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * EVP_MAX_MD_SIZE / 3 + 4];
  const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
  return "sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

}  // namespace page
