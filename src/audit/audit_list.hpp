// The audit of a tree against its checksum list: every name the operands
// yield and every listed name, once each, in byte order of the names, as
// OK, FAILED, MISSING, NEW or MOVED.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/os.hpp"
#include "check/check_options.hpp"
#include "digest/digest_table.hpp"
#include "expand/file_list.hpp"
#include "run/line_output.hpp"
#include "run/outcome.hpp"
#include "run/work_observer.hpp"

namespace multisum::audit {

struct AuditOptions {
  // As verification takes them; ignore_missing also leaves out the MISSING
  // lines, and missing files then do not fail the run.
  check::CheckOptions check;
  expand::ExpandOptions expansion;  // how the operands yield names (-r, excludes)
  expand::NamesFiles names_files;   // more names, one per record
  // A state beside the list is kept when one exists, and made when this
  // asks for it; with it, other content is told CHANGED or CORRUPT.
  bool state = false;
  // A file whose status is what the state recorded is not read (UNCHANGED).
  bool trust = false;
  // Only the files whose last good reading is oldest are read, until they
  // make up this many millionths of the listed bytes.
  std::optional<std::uint64_t> scrub;
};

// Audits the files OPERANDS yield against the list LIST_NAME ("-" for
// standard input) under ROW, digesting JOBS files at once. Lines go to
// OUTPUT; OBSERVER, when there is one, is told of the names first and of
// each file digested.
run::Outcome AuditList(const digest::DigestRow& row, const std::string& list_name,
                       const std::vector<std::string>& operands, const AuditOptions& options,
                       unsigned jobs, run::LineOutput& output, run::WorkObserver* observer);

}  // namespace multisum::audit
