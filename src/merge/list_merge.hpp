// Checksum lists, each in byte order of names as the digest mode writes
// them, merged into one list in that order: each line written byte for byte
// as it stood, each name once. Memory is bounded by the number of lists and
// their longest line, never by their length.
#pragma once

#include <string>
#include <vector>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "run/line_output.hpp"

namespace multisum::merge {

struct MergeOptions {
  bool zero = false;                           // NUL-ended records, in and out
  const digest::DigestRow* selected = nullptr;  // the only algorithm taken, or any
};

struct MergeOutcome {
  bool passed = true;       // no list was missing, unreadable, out of order or in conflict
  os::WriteOutcome written;  // the result line that standard output refused, if any
};

// Merges LISTS, in the order given ("-": standard input).
// Every list is opened before anything is written; one that cannot be opened
// is reported and nothing is merged. A name listed more than once with one
// digest is written once, with the line of the first list; with different
// digests it is not written at all, and a message names it and its lists. A
// list out of byte order, a line of no checksum form or a failed read ends
// the merged list before it, with a message naming the list and the line.
// Results and messages go to OUTPUT.
MergeOutcome MergeLists(const std::vector<std::string>& lists, MergeOptions options,
                        run::LineOutput& output);

}  // namespace multisum::merge
