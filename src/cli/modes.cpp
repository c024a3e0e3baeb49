#include "cli/modes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "digest/stdin_digest.hpp"
#include "expand/file_list.hpp"
#include "run/file_digests.hpp"

namespace multisum::cli {
namespace {

constexpr int kStatusFailure = 1;
constexpr std::string_view kStandardInputOperand = "-";

// Each operand that yielded no list is reported, since a list that is not
// there cannot pass: a plain name with the system's reason.
bool ReportUnmatched(const std::vector<expand::Expansion::Unmatched>& unmatched,
                     run::LineOutput& output) {
  for (const expand::Expansion::Unmatched& operand : unmatched) {
    std::string message = "multisum: ";
    message.append(operand.operand)
        .append(": ")
        .append(operand.error != 0 ? std::strerror(operand.error) : "no such checksum list")
        .append("\n");
    output.WriteNotice(message);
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

os::WriteOutcome RunFileDigest(const digest::DigestRow& row, std::vector<std::string> operands,
                               lines::LineStyle style, expand::ExpandOptions expansion,
                               unsigned jobs, ProgressReport& report) {
  // A lone "-" names standard input where no file of that name exists: the
  // common way to pipe data in, which would otherwise give no line at all.
  struct stat status {};
  const bool standard_input = std::find(operands.begin(), operands.end(),
                                        kStandardInputOperand) != operands.end() &&
                              !os::StatusOfLink(std::string(kStandardInputOperand), status);
  if (standard_input) TakeStandardInputOperands(operands);
  expand::NameList names = expand::GetFileList(operands, expansion);
  if (standard_input) {
    names.Add(kStandardInputOperand);
    names.SortAndDropRepeats();
  }
  const std::span<const char* const> in_order(names.begin(), names.end());
  report.progress().MeasureNames(in_order);
  return run::WriteChecksumLines(
      row, in_order, style, jobs, report, report.Observer(),
      {.hyphen_is_standard_input = standard_input,
       .output = os::RegularFileIdentity(STDOUT_FILENO)});
}

os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style,
                                        ProgressReport& report) {
  report.progress().MeasureStandardInput();
  const std::optional<std::string> digest = digest::DigestStandardInput(row, report.Observer());
  if (!digest) return {};
  const std::string text = digest::RenderDigestText(*digest);
  return report.WriteResult(style.tagged
                                ? lines::ChecksumLine(row, text, kStandardInputOperand, style)
                                : lines::DigestLine(text, style));
}

ModeOutcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                            verify::CheckOptions options, unsigned jobs,
                            ProgressReport& report) {
  verify::ListVerifier verifier(selected, options, jobs, report, report.Observer());
  if (operands.empty()) {
    report.progress().MeasureStandardInput();
    const bool passed = verifier.VerifyStandardInput();
    return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
  }
  const bool standard_input = TakeStandardInputOperands(operands);
  const expand::Expansion lists = expand::ExpandOperands(operands);
  report.progress().MeasureNames(
      std::span<const char* const>(lists.names.begin(), lists.names.end()));
  bool passed = ReportUnmatched(lists.unmatched, report);
  if (standard_input) passed = verifier.VerifyStandardInput() && passed;
  for (const char* list_name : lists.names) {
    if (verifier.WriteFailure().Failed()) break;
    passed = verifier.VerifyListFile(list_name) && passed;
  }
  return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
}

ModeOutcome RunAudit(const digest::DigestRow& row, const std::string& list_name,
                     const std::vector<std::string>& operands, const audit::AuditOptions& options,
                     unsigned jobs, ProgressReport& report) {
  const audit::AuditOutcome outcome =
      audit::AuditList(row, list_name, operands, options, jobs, report, report.Observer(),
                       [&](std::span<const char* const> names) {
                         report.progress().MeasureNames(names);
                       });
  return {outcome.status, outcome.written};
}

ModeOutcome RunUpdate(const digest::DigestRow& row, const std::string& list_name,
                      const std::vector<std::string>& operands,
                      const audit::UpdateOptions& options, unsigned jobs, ProgressReport& report) {
  const audit::UpdateOutcome outcome =
      audit::UpdateList(row, list_name, operands, options, jobs, report, report.Observer(),
                        [&](std::span<const char* const> names) {
                          report.progress().MeasureNames(names);
                        });
  return {outcome.status, outcome.written};
}

}  // namespace multisum::cli
