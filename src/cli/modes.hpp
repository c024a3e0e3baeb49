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

// Writes the checksum line of every file that OPERANDS expand to under
// EXPANSION, in the order of the names, digesting JOBS files at once; an
// operand "-" where no file has that name is standard input, read once and
// written as the line of the name "-"; the file that standard output
// writes to gets no line. Stops at the first line that cannot be written:
// no further file is opened.
os::WriteOutcome RunFileDigest(const digest::DigestRow& row, std::vector<std::string> operands,
                               lines::LineStyle style, expand::ExpandOptions expansion,
                               unsigned jobs, ProgressReport& report);

// Writes the digest line of standard input; with the tagged style the line
// names standard input "-". Nothing when a read fails.
os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style,
                                        ProgressReport& report);

// Verifies the lists that OPERANDS name, or standard input when there are
// none; an operand that is exactly "-" is standard input too, verified
// before the named lists. SELECTED is the command's algorithm, or null.
// JOBS listed files are verified at once.
ModeOutcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                            verify::CheckOptions options, unsigned jobs,
                            ProgressReport& report);

// Compares the files OPERANDS yield with the list LIST_NAME, JOBS files
// at once.
ModeOutcome RunAudit(const digest::DigestRow& row, const std::string& list_name,
                     const std::vector<std::string>& operands, const audit::AuditOptions& options,
                     unsigned jobs, ProgressReport& report);

// Writes the list LIST_NAME anew for the files OPERANDS yield, digesting
// JOBS new files at once.
ModeOutcome RunUpdate(const digest::DigestRow& row, const std::string& list_name,
                      const std::vector<std::string>& operands,
                      const audit::UpdateOptions& options, unsigned jobs, ProgressReport& report);

}  // namespace multisum::cli
