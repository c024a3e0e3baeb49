// The policy that verification and the audit share for the lines of a list
// and the files they name, and the counts after it: a listed file missing
// (and -ignore-missing), unreadable, OK unless quiet, FAILED; an improper
// line (and -warn); the closing warnings and whether they pass. Each mode
// adds its own outcomes through Report and its own counts after Conclude.
#pragma once

#include <cstddef>
#include <string_view>

#include "check/check_options.hpp"
#include "check/check_words.hpp"
#include "digest/file_digest.hpp"
#include "run/line_output.hpp"

namespace multisum::check {

// What the lines of a list came to.
struct CheckCounts {
  std::size_t files = 0;       // listed files taken, read or not
  std::size_t improper = 0;    // lines in none of the accepted forms, or too long
  std::size_t verified = 0;    // listed files read and compared
  std::size_t unreadable = 0;  // listed files that could not be read
  std::size_t mismatched = 0;  // listed files whose digest is not the line's
};

// The lines of one list, told in their order into a batch. Each call
// returns false once standard output refused a result.
class ListCheck {
 public:
  // LIST_NAME as messages name the list; OPTIONS and BATCH stay the caller's.
  ListCheck(const CheckOptions& options, std::string_view list_name, run::LineBatch& batch)
      : options_(options), list_name_(list_name), batch_(batch) {}

  // A line numbered LINE_NUMBER in none of the accepted forms: counted, and
  // told where -warn asks.
  bool Improper(std::size_t line_number);

  // The listed file NAME, read to RESULT, whose digest MATCHED its line's or
  // not: passed over when it does not exist under -ignore-missing;
  // unreadable, OK (unless -quiet) or FAILED otherwise.
  bool Listed(std::string_view name, const digest::FileDigest& result, bool matched);
  // The listed file NAME could not be read, for the errno ERROR: the
  // system's reason on standard error, then "NAME: FAILED open or read".
  bool Unreadable(std::string_view name, int error);
  // The listed file NAME has the digest its line gives, or not.
  bool Matched(std::string_view name);
  bool Mismatched(std::string_view name);

  // "NAME: OUTCOME" (or "NAME: OUTCOME OLD"), unless -status; the second
  // for an outcome that all is well, unless -quiet too.
  bool Report(std::string_view name, std::string_view outcome, std::string_view old = {});
  bool ReportUnlessQuiet(std::string_view name, std::string_view outcome);

  const CheckCounts& counts() const { return counts_; }

 private:
  const CheckOptions& options_;
  std::string_view list_name_;
  run::LineBatch& batch_;
  CheckCounts counts_;
};

// Writes "WARNING: COUNT ..." to OUTPUT unless COUNT is 0 or -status.
void Warn(std::size_t count, CountWording wording, const CheckOptions& options,
          run::LineOutput& output);

// Writes the warnings of COUNTS, improper lines, unreadable and mismatched
// files in that order, and returns whether they pass: no file unreadable
// or mismatched, and under -strict no improper line.
bool Conclude(const CheckCounts& counts, const CheckOptions& options, run::LineOutput& output);

}  // namespace multisum::check
