// The three checksum modes, each given the few values it needs.
#pragma once

#include <string>
#include <vector>

#include "base/os.hpp"
#include "cli/progress_report.hpp"
#include "digest/digest_table.hpp"
#include "expand/file_list.hpp"
#include "lines/checksum_line.hpp"
#include "audit/audit_list.hpp"
#include "audit/update_list.hpp"
#include "verify/verify_list.hpp"

namespace multisum::cli {

// What a mode leaves: its exit status, unless a line could not be written,
// which ends the run with its own.
struct ModeOutcome {
  int status = 0;
  os::WriteOutcome written;
};

// Each mode measures its input for REPORT's progress line, tells it of the
// work as it goes, and writes its lines through it.

// Writes the checksum line of every file that OPERANDS and NAMES_FILES
// expand to under EXPANSION, the walk passing over what EXCLUDES match, in
// the order of the names, digesting JOBS files at once. An operand "-"
// where no file has that name is standard input, read once and written as
// the line of the name "-"; the file that standard output writes to gets no
// line. A names file that cannot be read is reported with status 1, and
// nothing is digested. Stops at the first line that cannot be written: no
// further file is opened.
ModeOutcome RunFileDigest(const digest::DigestRow& row, std::vector<std::string> operands,
                          const expand::NamesFiles& names_files, lines::LineStyle style,
                          expand::ExpandOptions expansion,
                          const std::vector<std::string>& excludes, unsigned jobs,
                          ProgressReport& report);

// Writes the digest line of standard input; with the tagged style the line
// names standard input "-". Nothing when a read fails.
os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style,
                                        ProgressReport& report);

// Merges the checksum lists that OPERANDS name, each expanded like a file
// operand, in the order of the operands ("-", or no operand at all:
// standard input). An operand that names no list is reported and nothing is
// merged. SELECTED, when not null, is the only algorithm whose lines are
// taken. ZERO: NUL-ended records.
ModeOutcome RunMerge(const digest::DigestRow* selected, const std::vector<std::string>& operands,
                     bool zero, ProgressReport& report);

// Verifies the lists that OPERANDS name, or standard input when there are
// none; an operand that is exactly "-" is standard input too, verified
// before the named lists. SELECTED is the command's algorithm, or null.
// JOBS listed files are verified at once.
ModeOutcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                            verify::CheckOptions options, unsigned jobs,
                            ProgressReport& report);

// Compares the files OPERANDS and the options' names files yield, the walk
// passing over what EXCLUDES match, with the list LIST_NAME, JOBS files at
// once.
ModeOutcome RunAudit(const digest::DigestRow& row, const std::string& list_name,
                     const std::vector<std::string>& operands, audit::AuditOptions options,
                     const std::vector<std::string>& excludes, unsigned jobs,
                     ProgressReport& report);

// Writes the list LIST_NAME anew for the files OPERANDS and the options'
// names files yield, the walk passing over what EXCLUDES match, digesting
// JOBS new files at once.
ModeOutcome RunUpdate(const digest::DigestRow& row, const std::string& list_name,
                      const std::vector<std::string>& operands, audit::UpdateOptions options,
                      const std::vector<std::string>& excludes, unsigned jobs,
                      ProgressReport& report);

}  // namespace multisum::cli
