// The file digest mode: the checksum lines of named files, or the digest
// of standard input.
#pragma once

#include <string>
#include <vector>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "expand/file_list.hpp"
#include "lines/checksum_line.hpp"
#include "run/line_output.hpp"
#include "run/outcome.hpp"
#include "run/work_observer.hpp"
#include "sums/also_lists.hpp"

namespace multisum::sums {

// Writes to OUTPUT the checksum line in STYLE of every file that OPERANDS
// and NAMES_FILES expand to under EXPANSION, in the order of the names,
// digesting JOBS files at once. An operand "-" where no file has that name
// is standard input, read once and written as the line of the name "-",
// in the lists besides too; the file that standard output writes to gets
// no line. A names file that cannot be read is reported with status 1, and
// nothing is digested. Stops at the first line that cannot be written: no
// further file is opened.
// OBSERVER, when there is one, is told of the names as they are found and
// of each file. ALSO_LISTS: the lists -also asks for, written from the same
// readings and put in place once the output is; a list that cannot be
// prepared or written is reported with status 1 (see AlsoLists).
run::Outcome RunFileDigest(const digest::DigestRow& row, std::vector<std::string> operands,
                           const expand::NamesFiles& names_files, lines::LineStyle style,
                           const expand::ExpandOptions& expansion, unsigned jobs,
                           run::LineOutput& output, run::WorkObserver* observer,
                           const std::vector<AlsoList>& also_lists = {});

// Writes the digest line of standard input to OUTPUT; with the tagged style
// the line names standard input "-". Nothing when a read fails. OBSERVER,
// when there is one, is told of the input's size and of its reads.
os::WriteOutcome RunStandardInputDigest(const digest::DigestRow& row, lines::LineStyle style,
                                        run::LineOutput& output, run::WorkObserver* observer);

}  // namespace multisum::sums
