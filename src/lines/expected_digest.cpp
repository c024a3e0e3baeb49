/*
 * Turns a digest given as text into raw bytes paired with its algorithm's row, and compares
 * computed bytes with them. ParseExpectedDigest tries bare hexadecimal and bare base64 only under
 * a selected row, then a name before a hyphen, which IntegrityRow looks up. The decoders take the
 * row's length and refuse text that does not fit it.
 */
#include "lines/expected_digest.hpp"

#include <array>

#include "lines/base64.hpp"

namespace multisum::lines {
namespace {

// The algorithms that subresource integrity names, by the tags of their
// rows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kIntegrityNames = {{
    {"sha256", "SHA256"},
    {"sha384", "SHA384"},
    {"sha512", "SHA512"},
}};

// Zero is a valid digit, so callers must test for a negative result.
int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::optional<std::string> DecodeHex(std::string_view text, std::size_t size) {
  // Checked before the loop, which then reads both digits of each pair without leaving the text.
  if (text.size() != size * 2) return std::nullopt;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// The row that an integrity string's NAME stands for, or null.
const digest::DigestRow* IntegrityRow(std::string_view name) {
  for (const auto& [integrity_name, tag] : kIntegrityNames) {
    if (integrity_name == name) return digest::FindTag(tag);
  }
  return nullptr;
}

}  // namespace

std::optional<std::string_view> IntegrityNameOf(const digest::DigestRow& row) {
  for (const auto& [integrity_name, tag] : kIntegrityNames) {
    if (tag == row.tag) return integrity_name;
  }
  return std::nullopt;
}

namespace {

ExpectedDigestResult Fault(ExpectedDigestFault fault) { return {std::nullopt, fault}; }

}  // namespace

ExpectedDigestResult ParseExpectedDigest(std::string_view text,
                                         const digest::DigestRow* selected) {
  if (selected != nullptr) {
    // For 32 bytes hexadecimal takes 64 characters and base64 44, so the length alone tells them
    // apart.
    if (std::optional<std::string> bytes = DecodeHex(text, selected->length)) {
      return {ExpectedDigest{selected, std::move(*bytes)}};
    }
    if (std::optional<std::string> bytes = DecodeBase64(text, selected->length)) {
      return {ExpectedDigest{selected, std::move(*bytes)}};
    }
  }
  const std::size_t hyphen = text.find('-');
  const digest::DigestRow* named =
      hyphen == std::string_view::npos ? nullptr : IntegrityRow(text.substr(0, hyphen));
  // Null both without a hyphen and for a name not in the table.
  if (named == nullptr) {
    return Fault(selected == nullptr ? ExpectedDigestFault::kNoAlgorithm
                                     : ExpectedDigestFault::kNoShape);
  }
  // Rows are compared by address, so SELECTED must be the very row that FindTag returns, not a
  // copy.
  if (selected != nullptr && named != selected) return Fault(ExpectedDigestFault::kOtherAlgorithm);
  // NAMED is set only when a hyphen was found, so this start is at most the text's end.
  std::optional<std::string> bytes = DecodeBase64(text.substr(hyphen + 1), named->length);
  if (!bytes) return Fault(ExpectedDigestFault::kNoShape);
  return {ExpectedDigest{named, std::move(*bytes)}};
}

bool MatchesExpected(std::string_view digest_bytes, const ExpectedDigest& expected) {
  if (digest_bytes.size() != expected.bytes.size()) return false;
  // Gathers the differing bits of each pair without leaving early, and stays zero only if all
  // pairs are equal.
  unsigned char differ = 0;
  for (std::size_t i = 0; i < digest_bytes.size(); ++i) {
    differ |= static_cast<unsigned char>(digest_bytes[i] ^ expected.bytes[i]);
  }
  return differ == 0;
}

}  // namespace multisum::lines
