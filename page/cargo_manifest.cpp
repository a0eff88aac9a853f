/*
 * toml++ gives an empty view for a missing table or key, so those cases fall through to the same
 * nullopt as a parse error.
 */
#include "page/cargo_manifest.h"

#include <toml++/toml.h>

namespace page {

std::optional<std::string> package_name(const std::string& path) {
  try {
    const toml::table manifest = toml::parse_file(path);
    if (const auto name = manifest["package"]["name"].value<std::string>()) return *name;
  } catch (const toml::parse_error&) {
  }
  return std::nullopt;
}

}  // namespace page
