#include "cli/modes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "digest/file_digest.hpp"
#include "digest/stdin_digest.hpp"
#include "expand/file_list.hpp"

namespace multisum::cli {
namespace {

constexpr int kStatusFailure = 1;
constexpr std::size_t kBlockSize = 8192;
constexpr std::string_view kStandardInputOperand = "-";

// Standard error is where failures are told; a failure to write there has
// nowhere left to go.
void Complain(std::string_view list_name, std::string_view text) {
  std::string message = "multisum: ";
  message.append(list_name).append(": ").append(text).append("\n");
  static_cast<void>(os::WriteLine(STDERR_FILENO, message));
}

// Each operand that yielded no list is reported, since a list that is not
// there cannot pass: a plain name with the system's reason.
bool ReportUnmatched(const std::vector<expand::Expansion::Unmatched>& unmatched) {
  for (const expand::Expansion::Unmatched& operand : unmatched) {
    Complain(operand.operand,
             operand.error != 0 ? std::strerror(operand.error) : "no such checksum list");
  }
  return unmatched.empty();
}

// Removes every operand that stands for standard input; true when there
// was one.
bool TakeStandardInputOperands(std::vector<std::string>& operands) {
  const auto end = std::remove(operands.begin(), operands.end(), kStandardInputOperand);
  const bool found = end != operands.end();
  operands.erase(end, operands.end());
  return found;
}

}  // namespace

os::WriteOutcome RunFileDigest(const digest::DigestRow& row,
                               const std::vector<std::string>& operands, lines::LineStyle style,
                               expand::ExpandOptions expansion) {
  char block[kBlockSize];
  for (const char* file_name : expand::GetFileList(operands, expansion)) {
    const digest::FileDigest result = digest::DigestFile(row, file_name, block);
    if (!result.digest) continue;
    const std::string line =
        lines::ChecksumLine(row, digest::RenderDigestText(*result.digest), file_name, style);
    if (const os::WriteOutcome written = os::WriteLine(STDOUT_FILENO, line); written.Failed()) {
      return written;
    }
  }
  return {};
}

os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style) {
  const std::optional<std::string> digest = digest::DigestStandardInput(row);
  if (!digest) return {};
  const std::string text = digest::RenderDigestText(*digest);
  return os::WriteLine(STDOUT_FILENO, style.tagged
                                          ? lines::ChecksumLine(row, text, kStandardInputOperand, style)
                                          : lines::DigestLine(text, style));
}

ModeOutcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                            verify::CheckOptions options) {
  verify::ListVerifier verifier(selected, options);
  if (operands.empty()) {
    const bool passed = verifier.VerifyStandardInput();
    return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
  }
  const bool standard_input = TakeStandardInputOperands(operands);
  const expand::Expansion lists = expand::ExpandOperands(operands);
  bool passed = ReportUnmatched(lists.unmatched);
  if (standard_input) passed = verifier.VerifyStandardInput() && passed;
  for (const char* list_name : lists.names) {
    if (verifier.WriteFailure().Failed()) break;
    passed = verifier.VerifyListFile(list_name) && passed;
  }
  return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
}

}  // namespace multisum::cli
