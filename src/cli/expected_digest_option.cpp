/*
 * Reads the digest text of a command line and refuses the line when the text does not fit. The
 * operand count is checked first, then lines::ParseExpectedDigest judges the text, and its fault
 * selects the message. On success the caller's ROW becomes the row of the digest read, so a line
 * that named no command has one from then on.
 */
#include "cli/expected_digest_option.hpp"

#include "base/message.hpp"
#include "cli/quote.hpp"
#include "lines/base64.hpp"

namespace multisum::cli {
namespace {

Expectation Refuse(std::string message) { return {std::nullopt, WithMessagePrefix(message)}; }

// "64 hexadecimal digits or 44 characters of base64", and the form of an
// integrity string where ROW's algorithm has one.
std::string ShapesOf(const digest::DigestRow& row) {
  // The length counts bytes, at two hexadecimal digits each: 32 gives 64.
  std::string shapes = std::to_string(row.length * 2) + " hexadecimal digits, " +
                       std::to_string(lines::Base64Length(row.length)) + " characters of base64";
  if (const std::optional<std::string_view> name = lines::IntegrityNameOf(row)) {
    shapes.append(" or ").append(*name).append("-BASE64");
  }
  return shapes;
}

}  // namespace

Expectation ReadExpectation(const CommandLine& command_line, const digest::DigestRow*& row,
                            const std::vector<std::string>& operands) {
  // The option must have been given, since its value is taken without a test.
  const std::string& text = *command_line.expect;
  if (operands.size() != 1) return Refuse("-expect takes one FILE operand");
  const lines::ExpectedDigestResult read = lines::ParseExpectedDigest(text, row);
  if (read.digest) {
    row = read.digest->row;
    return {read.digest, {}};
  }
  switch (read.fault) {
    case lines::ExpectedDigestFault::kNoAlgorithm:
      return Refuse("-expect " + QuoteText(text) +
                    " names no algorithm: give a command, or sha256-BASE64");
    // This message and the last one read ROW, so neither fault may be reported for a null ROW.
    case lines::ExpectedDigestFault::kOtherAlgorithm:
      return Refuse("-expect " + QuoteText(text) + " is a digest of another algorithm than " +
                    std::string(row->name));
    case lines::ExpectedDigestFault::kNoShape:
      break;
  }
  return Refuse("-expect " + QuoteText(text) + " is no " + std::string(row->name) + " digest: " +
                ShapesOf(*row));
}

}  // namespace multisum::cli
