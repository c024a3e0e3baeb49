// Verification of checksum lists: each listed file is digested again and
// its line reported as OK or FAILED.
#pragma once

#include <string>
#include <string_view>

#include "base/os.hpp"
#include "check/check_options.hpp"
#include "check/list_check.hpp"
#include "digest/digest_table.hpp"
#include "run/file_step.hpp"
#include "run/line_output.hpp"
#include "run/ordered_run.hpp"
#include "run/work_observer.hpp"

namespace multisum::verify {

// Verifies lists one after the other, JOBS listed files at once, with the
// workers and the read buffers of the jobs kept for all the files they name.
// Each list is read line by line, a few lines ahead of the oldest one not
// yet reported, so memory is bounded by the jobs and the longest line, not
// by the list.
class ListVerifier {
 public:
  // SELECTED is the algorithm of the command, or null when none was
  // selected: then only tagged lines count, each with its tag's algorithm.
  // Reports and warnings go to OUTPUT, in the order of the lines, exactly
  // as one job writes them. OBSERVER, when there is one, is told of each
  // file from the worker that digests it.
  // HOLD_LINES: reports may wait to go out together (run::LineHolding),
  // so that a refused write is found only when they go out.
  ListVerifier(const digest::DigestRow* selected, check::CheckOptions options, unsigned jobs,
               run::LineOutput& output, run::WorkObserver* observer = nullptr,
               bool hold_lines = false);

  // Each returns whether every line of the list verified: false after a
  // mismatch, an unreadable file, a list that cannot be read or holds no
  // proper line, and under the options that make more cases fail.
  bool VerifyListFile(const std::string& list_name);
  bool VerifyStandardInput();

  // Tells the observer of each listed file as its line is read, for a
  // run whose files were not counted before it started; the caller tells
  // it when every list is read.
  void TellNamesFound() { names_observer_ = observer_; }

  // The first line that standard output refused, after which nothing more
  // is read or verified; not failed while every line went out.
  os::WriteOutcome WriteFailure() const { return write_failure_; }

 private:
  class ListSteps;

  bool VerifyStream(int fd, std::string_view list_name);
  bool Conclude(std::string_view list_name, const check::CheckCounts& counts);
  void WriteMessage(std::string_view list_name, std::string_view text);

  const digest::DigestRow* selected_;
  check::CheckOptions options_;
  run::Workers workers_;  // for every list
  run::LineOutput& output_;
  run::WorkObserver* observer_;
  run::WorkObserver* names_observer_ = nullptr;  // told of each listed file as read
  run::FileStep step_;
  bool hold_lines_;
  os::WriteOutcome write_failure_;
};

}  // namespace multisum::verify
