/*
 * Joins the pieces of the stylesheet and of the search script into whole strings, built anew on
 * each call, and hashes a text for a Content-Security-Policy.
 */
#include "page/assets.h"

#include <openssl/evp.h>

namespace page {
namespace {

std::string joined(const std::string_view* pieces, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += pieces[i];
  return text;
}

}  // namespace

std::string stylesheet() { return joined(stylesheet_pieces, stylesheet_piece_count); }
std::string search_script() { return joined(search_script_pieces, search_script_piece_count); }

std::string csp_hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  // Base64 makes 4 characters of every 3 bytes begun, and EVP_EncodeBlock adds a NUL that `length`
  // leaves out: 32 bytes give 44.
  unsigned char encoded[4 * EVP_MAX_MD_SIZE / 3 + 4];
  const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
  return "sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

}  // namespace page
