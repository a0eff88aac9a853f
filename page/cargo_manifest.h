// The crate a source file belongs to, from the nearest Cargo.toml.
#pragma once

#include <optional>
#include <string>

namespace page {

// package.name of the manifest at `path`; nothing when the file cannot be
// read or parsed, or has no such key.
std::optional<std::string> package_name(const std::string& path);

}  // namespace page
