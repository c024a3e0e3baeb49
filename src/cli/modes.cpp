/*
 * Carries out the checksum modes once the command line is settled. Operands are expanded to names,
 * the progress report is told what there is to measure, and the digest, verify, merge or audit
 * code does the work, writing through that same report. A result pairs an exit status with the
 * outcome of writing, so a failed write is kept apart from a check that did not pass. Exclude
 * rules and name lists live in locals here that the called code borrows, so they must last until
 * those calls return.
 */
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
#include "expand/names_file.hpp"
#include "merge/list_merge.hpp"
#include "run/file_digests.hpp"
#include "run/line_holding.hpp"

namespace multisum::cli {
namespace {

constexpr int kStatusFailure = 1;
constexpr std::string_view kStandardInputOperand = "-";
constexpr std::string_view kStandardInputName = "standard input";

std::string Message(std::string_view subject, std::string_view text) {
  std::string message = "multisum: ";
  message.append(subject).append(": ").append(text).append("\n");
  return message;
}

// Each operand that yielded no list is reported, since a list that is not
// there cannot pass: a plain name with the system's reason.
bool ReportUnmatched(const std::vector<expand::Expansion::Unmatched>& unmatched,
                     run::LineOutput& output) {
  for (const expand::Expansion::Unmatched& operand : unmatched) {
    // An error of 0 means the system gave no reason, and strerror would then describe a success,
    // so a fixed text stands in.
    output.WriteNotice(Message(operand.operand, operand.error != 0 ? std::strerror(operand.error)
                                                                   : "no such checksum list"));
  }
  return unmatched.empty();
}

// The walk's exclude patterns compiled; none when there are none. The
// parser has refused a malformed pattern.
std::optional<expand::ExcludeRules> CompileExcludes(const std::vector<std::string>& excludes) {
  std::optional<expand::ExcludeRules> rules = expand::ExcludeRules::Compile(excludes);
  // An empty set of rules becomes none, so that callers leave the pointer to the excludes as it
  // was.
  if (rules && rules->empty()) rules.reset();
  return rules;
}

// Removes every operand that stands for standard input; true when there
// was one.
bool TakeStandardInputOperands(std::vector<std::string>& operands) {
  // The kept operands move to the front in their order: "a", "-", "b", "-" becomes "a", "b".
  // Whether any was found must be settled before the erase, which invalidates the iterator.
  const auto end = std::remove(operands.begin(), operands.end(), kStandardInputOperand);
  const bool found = end != operands.end();
  operands.erase(end, operands.end());
  return found;
}

}  // namespace

ModeOutcome RunFileDigest(const digest::DigestRow& row, std::vector<std::string> operands,
                          const expand::NamesFiles& names_files, lines::LineStyle style,
                          expand::ExpandOptions expansion,
                          const std::vector<std::string>& excludes, unsigned jobs,
                          ProgressReport& report) {
  // A lone "-" names standard input where no file of that name exists (and
  // no names file is read from it): the common way to pipe data in, which
  // would otherwise give no line at all.
  struct stat status {};
  // Where a file named "-" does exist, the operand stays in the list and is expanded like any
  // other name.
  const bool standard_input =
      std::find(operands.begin(), operands.end(), kStandardInputOperand) != operands.end() &&
      std::find(names_files.paths.begin(), names_files.paths.end(),
                expand::kStandardInputNamesFile) == names_files.paths.end() &&
      !os::StatusOfLink(std::string(kStandardInputOperand), status);
  // Taken out before the expansion, which would look for a file of that name, and added to the
  // finished list further down.
  if (standard_input) TakeStandardInputOperands(operands);
  std::optional<expand::ExcludeRules> rules = CompileExcludes(excludes);
  // The options are this function's own copy, so the pointer to the local rules does not reach the
  // caller's options.
  if (rules) expansion.excludes = &*rules;
  expand::FileList list = expand::GetFileList(operands, names_files, expansion);
  // A failure to get the list ends the run before any file is digested.
  if (list.error != 0) {
    const bool names_from_input = list.failed_file == expand::kStandardInputNamesFile;
    report.WriteNotice(Message(names_from_input ? kStandardInputName : list.failed_file,
                               std::strerror(list.error)));
    return {kStatusFailure, {}};
  }
  if (standard_input) {
    list.names.Add(kStandardInputOperand);
    // Sorting again puts the added "-" in its place among the names. The span below borrows the
    // list's storage, so the list must not change after this.
    list.names.SortAndDropRepeats();
  }
  const std::span<const char* const> in_order(list.names.begin(), list.names.end());
  report.progress().MeasureNames(in_order);
  // Names from a names file make a step of a bigger job, whose lines may
  // go out together where nobody takes them as they come; the default mode
  // writes each line as it is done.
  const bool hold_lines =
      !names_files.paths.empty() && run::LineHolding::AllowedFor(STDOUT_FILENO);
  return {0, run::WriteChecksumLines(row, in_order, style, jobs, report, report.Observer(),
                                     {.hyphen_is_standard_input = standard_input,
                                      .output = os::RegularFileIdentity(STDOUT_FILENO)},
                                     hold_lines)};
}

ModeOutcome RunMerge(const digest::DigestRow* selected, const std::vector<std::string>& operands,
                     bool zero, ProgressReport& report) {
  // Operands are expanded one at a time so that the lists keep the order given, with standard
  // input in its place: "b", "-", "a" stays in that order.
  std::vector<std::string> lists;
  std::vector<expand::Expansion::Unmatched> unmatched;
  for (const std::string& operand : operands) {
    if (operand == merge::kStandardInputList) {
      lists.push_back(operand);
      continue;
    }
    expand::Expansion found = expand::ExpandOperands({operand});
    lists.insert(lists.end(), found.names.begin(), found.names.end());
    unmatched.insert(unmatched.end(), found.unmatched.begin(), found.unmatched.end());
  }
  // The test is on the operands, not on the lists found: operands that matched nothing also leave
  // no lists, and must be refused below instead of making the merge wait for standard input.
  if (operands.empty()) lists.emplace_back(merge::kStandardInputList);
  // One missing list stops the merge before it starts, whereas verification reports it and goes on
  // with the others.
  if (!ReportUnmatched(unmatched, report)) return {kStatusFailure, {}};
  const merge::MergeOutcome merged = merge::MergeLists(lists, {zero, selected}, report);
  return {merged.passed ? 0 : kStatusFailure, merged.written};
}

os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style,
                                        ProgressReport& report) {
  report.progress().MeasureStandardInput();
  const std::optional<std::string> digest = digest::DigestStandardInput(row, report.Observer());
  if (!digest) return {};
  const std::string text = digest::RenderDigestText(*digest);
  // A tagged line has a place for a name and gets "-"; otherwise the digest stands alone.
  return report.WriteResult(style.tagged
                                ? lines::ChecksumLine(row, text, kStandardInputOperand, style)
                                : lines::DigestLine(text, style));
}

ModeOutcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                            verify::CheckOptions options, unsigned jobs,
                            ProgressReport& report) {
  // One verifier serves the whole run, so a write failure met in one list is still known when the
  // next is due.
  verify::ListVerifier verifier(selected, options, jobs, report, report.Observer());
  if (operands.empty()) {
    report.progress().MeasureStandardInput();
    const bool passed = verifier.VerifyStandardInput();
    return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
  }
  // However many "-" operands there are, standard input is verified once, ahead of the named
  // lists.
  const bool standard_input = TakeStandardInputOperands(operands);
  const expand::Expansion lists = expand::ExpandOperands(operands);
  report.progress().MeasureNames(
      std::span<const char* const>(lists.names.begin(), lists.names.end()));
  bool passed = ReportUnmatched(lists.unmatched, report);
  // The call stands to the left of && so that it runs even after an earlier failure; the other way
  // round, one missing list would leave the rest unchecked. The loop below relies on the same
  // order.
  if (standard_input) passed = verifier.VerifyStandardInput() && passed;
  for (const char* list_name : lists.names) {
    // Once a write has failed, later results could not be delivered, so the remaining lists are
    // skipped. The failure itself is returned beside the status.
    if (verifier.WriteFailure().Failed()) break;
    passed = verifier.VerifyListFile(list_name) && passed;
  }
  return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
}

ModeOutcome RunAudit(const digest::DigestRow& row, const std::string& list_name,
                     const std::vector<std::string>& operands, audit::AuditOptions options,
                     const std::vector<std::string>& excludes, unsigned jobs,
                     ProgressReport& report) {
  std::optional<expand::ExcludeRules> rules = CompileExcludes(excludes);
  // The rules are borrowed by pointer and must outlive the call to AuditList.
  if (rules) options.expansion.excludes = &*rules;
  const audit::AuditOutcome outcome =
      audit::AuditList(row, list_name, operands, options, jobs, report, report.Observer(),
                       [&](std::span<const char* const> names) {
                         // The names to measure become known inside the audit, which hands them
                         // back through this callback. It holds the report by reference.
                         report.progress().MeasureNames(names);
                       });
  // The audit's own status is passed on as it is, not reduced to passed or failed.
  return {outcome.status, outcome.written};
}

ModeOutcome RunUpdate(const digest::DigestRow& row, const std::string& list_name,
                      const std::vector<std::string>& operands, audit::UpdateOptions options,
                      const std::vector<std::string>& excludes, unsigned jobs,
                      ProgressReport& report) {
  std::optional<expand::ExcludeRules> rules = CompileExcludes(excludes);
  // As in RunAudit, the options are a copy whose pointer refers to the local rules, valid until
  // this function returns.
  if (rules) options.expansion.excludes = &*rules;
  const audit::UpdateOutcome outcome =
      audit::UpdateList(row, list_name, operands, options, jobs, report, report.Observer(),
                        [&](std::span<const char* const> names) {
                          // Lets the update announce its names to the progress report as soon as
                          // it has them.
                          report.progress().MeasureNames(names);
                        });
  return {outcome.status, outcome.written};
}

}  // namespace multisum::cli
