/*
 * Turns what became of each line into a count and, where the options allow, text in the batch.
 * Listed picks the outcome and hands it to Unreadable, Matched or Mismatched, whose result lines
 * go through Report. Conclude takes the final counts and gives the verdict.
 */
#include "check/list_check.hpp"

#include "lines/report_line.hpp"

namespace multisum::check {

bool ListCheck::Improper(std::size_t line_number) {
  // Counted before the options are looked at, so -strict can fail the list even when -status
  // silences the notice.
  ++counts_.improper;
  if (!options_.warn || options_.status) return true;
  return batch_.AddNotice(ImproperLineNotice(list_name_, line_number));
}

bool ListCheck::Listed(std::string_view name, const digest::FileDigest& result, bool matched) {
  ++counts_.files;
  if (!result.digest) {
    // The file passed over stays in files but enters neither verified nor unreadable, so Conclude
    // does not fail for it.
    if (result.failure == digest::FileFailure::kMissing && options_.ignore_missing) return true;
    return Unreadable(name, result.error);
  }
  ++counts_.verified;
  return matched ? Matched(name) : Mismatched(name);
}

bool ListCheck::Unreadable(std::string_view name, int error) {
  ++counts_.unreadable;
  if (!options_.status && !batch_.AddNotice(UnreadableNotice(name, error))) return false;
  return Report(name, kUnreadable);
}

bool ListCheck::Matched(std::string_view name) { return ReportUnlessQuiet(name, kMatched); }

bool ListCheck::Mismatched(std::string_view name) {
  ++counts_.mismatched;
  return Report(name, kMismatched);
}

bool ListCheck::Report(std::string_view name, std::string_view outcome, std::string_view old) {
  // Silence under -status returns true, as false would mean a refused result.
  return options_.status || batch_.AddResult(lines::ReportLine(name, outcome, old));
}

bool ListCheck::ReportUnlessQuiet(std::string_view name, std::string_view outcome) {
  return options_.quiet || Report(name, outcome);
}

void Warn(std::size_t count, CountWording wording, const CheckOptions& options,
          run::LineOutput& output) {
  if (count == 0 || options.status) return;
  output.WriteNotice(CountWarning(count, wording));
}

bool Conclude(const CheckCounts& counts, const CheckOptions& options, run::LineOutput& output) {
  Warn(counts.improper, kImproperCount, options, output);
  Warn(counts.unreadable, kUnreadableCount, options, output);
  Warn(counts.mismatched, kMismatchedCount, options, output);
  return counts.mismatched == 0 && counts.unreadable == 0 &&
         !(options.strict && counts.improper > 0);
}

}  // namespace multisum::check
