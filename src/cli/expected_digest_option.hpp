// -expect DIGEST FILE: the checks of its command line, before anything runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "digest/digest_table.hpp"
#include "lines/expected_digest.hpp"

namespace multisum::cli {

// The digest that -expect gives, read as a digest of ROW (or, without a
// command, of the algorithm its subresource-integrity name gives, which
// then becomes ROW), and the one FILE operand it needs. The message that
// refuses the command line otherwise.
struct Expectation {
  std::optional<lines::ExpectedDigest> digest;
  std::string refusal;
};
Expectation ReadExpectation(const CommandLine& command_line, const digest::DigestRow*& row,
                            const std::vector<std::string>& operands);

}  // namespace multisum::cli
