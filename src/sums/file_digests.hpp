// The checksum lines of many files, digested by several jobs at once and
// written in the order of the names.
#pragma once

#include <optional>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "expand/name_stream.hpp"
#include "lines/checksum_line.hpp"
#include "run/line_output.hpp"
#include "run/work_observer.hpp"
#include "sums/also_lists.hpp"

namespace multisum::sums {

// Names that stand for something else than the file they name.
struct SpecialNames {
  // The name "-" is standard input, digested trimmed as without operands,
  // its line in the place of the name, its lines for the lists besides
  // from the same reading.
  bool hyphen_is_standard_input = false;
  // The file the lines are written to, when it is a regular file: a run
  // that writes its list among the files it lists gives that file no line,
  // as its digest would be of a list still being written.
  std::optional<os::FileIdentity> output;
};

// Writes to OUTPUT the checksum line under ROW in STYLE of each of NAMES that
// gives a digest, in the order of NAMES, digesting JOBS files at once; the
// names are taken from the stream as the digests go on. One
// job reads 8192 bytes at a time on the calling thread, one line per write;
// more jobs read larger pieces and write lines that are ready together in
// one write. Stops at the first line that cannot be written: no further
// file is opened, and the outcome says why. OBSERVER, when there is one,
// is told of each file from the worker that digests it. SPECIAL says
// which names are not files to digest as they are. HOLD_LINES: lines may
// wait to go out together (run::LineHolding), so that a refused write is
// found only when they go out. ALSO, when there are lists besides, gets
// each file's lines for them from the same reading of the file; the run
// stops at the first it cannot write, with ALSO's Error().
os::WriteOutcome WriteChecksumLines(const digest::DigestRow& row,
                                    expand::NameStream& names, lines::LineStyle style,
                                    unsigned jobs, run::LineOutput& output,
                                    run::WorkObserver* observer = nullptr,
                                    const SpecialNames& special = {}, bool hold_lines = false,
                                    AlsoLists* also = nullptr);

}  // namespace multisum::sums
