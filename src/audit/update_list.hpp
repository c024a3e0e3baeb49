// The update of a checksum list: written anew for the names the operands
// yield, keeping the lines of the names still there byte for byte without
// reading their files, dropping those of names gone, adding lines for new
// names; replaced whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "expand/file_list.hpp"
#include "lines/checksum_line.hpp"
#include "run/line_output.hpp"
#include "run/outcome.hpp"
#include "run/work_observer.hpp"

namespace multisum::audit {

struct UpdateOptions {
  bool status = false;     // nothing on standard output
  bool zero = false;       // the list's records end with NUL
  expand::ExpandOptions expansion;  // how the operands yield names (-r, excludes)
  expand::NamesFiles names_files;   // more names, one per record
  // The form of the lines added; none: the list's own form, or for a list
  // without lines the form the command writes by default (new_list_style).
  std::optional<lines::LineStyle> style;
  // The form the command's file digest writes under the same options:
  // tagged for an algorithm whose plain lines would not tell it from
  // another.
  lines::LineStyle new_list_style;
  // The digests of the lines added in base64, in a form that reads back:
  // the update refuses to add plain lines in base64.
  bool base64 = false;
  // The row's digest length was chosen (-l); else the lines added take the
  // length of the list's lines, where the algorithm's length may be chosen.
  bool length_chosen = false;
  // A state beside the list is kept when one exists, and made when this
  // asks for it; with it, a listed file is read when its status moved, and
  // its line rewritten when its digest did.
  bool state = false;
  // The lines of files an audit found CORRUPT are rewritten too.
  bool accept_corrupt = false;
};

// Updates the list LIST_NAME for the files OPERANDS yield under ROW,
// digesting JOBS new files at once; "NAME: ADDED" and "NAME: REMOVED" go to
// OUTPUT. A listed file read again (with a state) is digested with the
// length of its own line, which a line rewritten keeps. OBSERVER, when there is one, is told of the names to digest
// first and of each file digested.
run::Outcome UpdateList(const digest::DigestRow& row, const std::string& list_name,
                        const std::vector<std::string>& operands, const UpdateOptions& options,
                        unsigned jobs, run::LineOutput& output, run::WorkObserver* observer);

}  // namespace multisum::audit
