/*
 * Turns the operands into one flat sequence of lists, stops with a failure status if an operand
 * matched nothing, and otherwise leaves the merging to MergeLists and maps its outcome to an exit
 * status.
 */
#include "merge/merge_mode.hpp"

#include "base/exit_status.hpp"
#include "expand/file_list.hpp"
#include "expand/operands.hpp"
#include "expand/standard_input.hpp"
#include "merge/list_merge.hpp"

namespace multisum::merge {
namespace {

// The lists that OPERANDS name, in the order of the operands, "-" kept as
// standard input; each operand that names none is added to UNMATCHED.
std::vector<std::string> CollectLists(const std::vector<std::string>& operands,
                                      std::vector<expand::Expansion::Unmatched>& unmatched) {
  std::vector<std::string> lists;
  for (const std::string& operand : operands) {
    if (operand == expand::kStandardInputName) {
      lists.push_back(operand);
      continue;
    }
    // Expanded one operand at a time, so that a "-" between two patterns keeps its place: for
    // "a*", "-", "b*" standard input comes after the matches of "a*".
    expand::Expansion found = expand::ExpandOperands({operand});
    lists.insert(lists.end(), found.names.begin(), found.names.end());
    unmatched.insert(unmatched.end(), found.unmatched.begin(), found.unmatched.end());
  }
  // Tests the operands, not the lists found: a lone pattern without a match must not fall back to
  // reading standard input.
  if (operands.empty()) lists.emplace_back(expand::kStandardInputName);
  return lists;
}

}  // namespace

run::Outcome RunMerge(const digest::DigestRow* selected, const std::vector<std::string>& operands,
                      bool zero, run::LineOutput& output) {
  std::vector<expand::Expansion::Unmatched> unmatched;
  const std::vector<std::string> lists = CollectLists(operands, unmatched);
  for (const expand::Expansion::Unmatched& operand : unmatched) {
    output.WriteNotice(expand::UnmatchedListNotice(operand));
  }
  // Checked after the loop, so that one run reports every unmatched operand.
  if (!unmatched.empty()) return {kStatusFailure, {}};
  const MergeOutcome merged = MergeLists(lists, {zero, selected}, output);
  return {merged.passed ? 0 : kStatusFailure, merged.written};
}

}  // namespace multisum::merge
