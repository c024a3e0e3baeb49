// The checksum lines of many files, digested by several jobs at once and
// written in the order of the names.
#pragma once

#include <span>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "run/line_output.hpp"
#include "run/work_observer.hpp"

namespace multisum::run {

// Writes to OUTPUT the checksum line under ROW in STYLE of each of NAMES that
// gives a digest, in the order of NAMES, digesting JOBS files at once. One
// job reads 8192 bytes at a time on the calling thread, one line per write;
// more jobs read larger pieces and write lines that are ready together in
// one write. Stops at the first line that cannot be written: no further
// file is opened, and the outcome says why. OBSERVER, when there is one,
// is told of each file from the worker that digests it. With
// HYPHEN_IS_STANDARD_INPUT, the name "-" stands for standard input, digested
// trimmed as without operands, its line in the place of the name.
os::WriteOutcome WriteChecksumLines(const digest::DigestRow& row,
                                    std::span<const char* const> names, lines::LineStyle style,
                                    unsigned jobs, LineOutput& output,
                                    WorkObserver* observer = nullptr,
                                    bool hyphen_is_standard_input = false);

}  // namespace multisum::run
