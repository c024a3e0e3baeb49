// A digest given on the command line to check one file against: in
// hexadecimal of either case, in base64, or as a subresource-integrity
// string ("sha256-BASE64"), the shapes that release pages, object stores and
// package locks give digests in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::lines {

struct ExpectedDigest {
  const digest::DigestRow* row = nullptr;  // the algorithm the digest is of
  std::string bytes;                       // the digest itself
};

// Why TEXT gave no digest.
enum class ExpectedDigestFault {
  kNoShape,           // of no shape that a digest of SELECTED has
  kOtherAlgorithm,    // a subresource-integrity string of another algorithm
  kNoAlgorithm,       // hexadecimal or base64 with no algorithm selected
};

// TEXT as a digest of SELECTED, told apart by shape: 2 x LENGTH hexadecimal
// digits; else base64 of LENGTH bytes; else NAME-BASE64, where NAME is one
// of subresource integrity's (sha256, sha384, sha512) and names SELECTED's
// algorithm, or names the algorithm when none is SELECTED. The fault
// otherwise.
struct ExpectedDigestResult {
  std::optional<ExpectedDigest> digest;
  ExpectedDigestFault fault = ExpectedDigestFault::kNoShape;
};
ExpectedDigestResult ParseExpectedDigest(std::string_view text, const digest::DigestRow* selected);

// The name that subresource integrity gives ROW's algorithm ("sha256"); none
// for the algorithms it does not name.
std::optional<std::string_view> IntegrityNameOf(const digest::DigestRow& row);

// Whether DIGEST_BYTES are EXPECTED's, compared in a time that depends on
// their length alone, never on where they first differ.
bool MatchesExpected(std::string_view digest_bytes, const ExpectedDigest& expected);

}  // namespace multisum::lines
