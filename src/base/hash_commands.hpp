// The nine command names, in their fixed order. The link installer walks
// them in this order and the digest table binds one algorithm to each.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace multisum {

inline constexpr std::array<std::string_view, 9> HashCommands = {
    "md5sum",     "sha1sum",    "sha256sum",  "sha384sum", "sha512sum",
    "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512",
};

// Index of the first entry equal to NAME byte for byte; none for any other
// name, the empty one included.
inline std::optional<std::size_t> FindCommand(std::string_view name) {
  for (std::size_t i = 0; i < HashCommands.size(); ++i) {
    if (HashCommands[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace multisum
