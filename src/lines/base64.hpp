// Digests in base64 (RFC 4648, the standard alphabet, padded), as object
// stores give their CRCs and subresource-integrity strings their digests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace multisum::lines {

// The length of the base64 text of SIZE bytes.
constexpr std::size_t Base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

std::string EncodeBase64(std::string_view bytes);

// The bytes of TEXT, the padded base64 text of exactly SIZE bytes; none for
// any other text: another length, a character outside the alphabet, missing
// or misplaced padding, or bits left over in the last character, so that
// each digest has one text only.
std::optional<std::string> DecodeBase64(std::string_view text, std::size_t size);

}  // namespace multisum::lines
