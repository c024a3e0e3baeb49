/*
 * Digests one input and reduces the result to one of three outcome words: unreadable, matched or
 * mismatched. The exit status and the report line both follow from that word, so they cannot
 * disagree. The options only choose what is written and leave the status as it is.
 */
#include "verify/expect_file.hpp"

#include <sys/stat.h>

#include "base/exit_status.hpp"
#include "base/os.hpp"
#include "check/check_words.hpp"
#include "expand/standard_input.hpp"
#include "lines/report_line.hpp"
#include "run/file_step.hpp"
#include "run/workers.hpp"

namespace multisum::verify {
namespace {

// A lone "-" names standard input unless a file has that name, as in the
// file digest.
bool NamesStandardInput(const std::string& name) {
  struct stat status {};
  // The file system is asked only when the name is "-".
  return name == expand::kStandardInputName && !os::StatusOfLink(name, status);
}

}  // namespace

run::Outcome CheckExpectedDigest(const lines::ExpectedDigest& expected, const std::string& name,
                                 check::CheckOptions options, run::LineOutput& output,
                                 run::WorkObserver* observer) {
  run::Workers job(1);
  run::FileStep step(observer);
  const digest::FileDigest result = NamesStandardInput(name)
                                        ? step.DigestStandardInput(*expected.row, name)
                                        : step.Digest(job.Caller(), *expected.row, name);
  // Stands unless a digest is there to compare.
  std::string_view outcome = check::kUnreadable;
  if (!result.digest) {
    if (!options.status) output.WriteNotice(check::UnreadableNotice(name, result.error));
  } else {
    outcome = lines::MatchesExpected(*result.digest, expected) ? check::kMatched
                                                               : check::kMismatched;
  }
  const int status = outcome == check::kMatched ? 0 : kStatusFailure;
  // Quiet drops the line only at status 0: a mismatch under quiet has status 1 and is still
  // written.
  if (options.status || (options.quiet && status == 0)) return {status, {}};
  return {status, output.WriteResult(lines::ReportLine(name, outcome))};
}

}  // namespace multisum::verify
