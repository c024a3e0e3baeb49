#include "merge/merge_mode.hpp"

#include "expand/file_list.hpp"
#include "expand/operands.hpp"
#include "merge/list_merge.hpp"

namespace multisum::merge {
namespace {

constexpr int kStatusFailure = 1;

}  // namespace

run::Outcome RunMerge(const digest::DigestRow* selected, const std::vector<std::string>& operands,
                      bool zero, run::LineOutput& output) {
  std::vector<std::string> lists;
  std::vector<expand::Expansion::Unmatched> unmatched;
  for (const std::string& operand : operands) {
    if (operand == kStandardInputList) {
      lists.push_back(operand);
      continue;
    }
    expand::Expansion found = expand::ExpandOperands({operand});
    lists.insert(lists.end(), found.names.begin(), found.names.end());
    unmatched.insert(unmatched.end(), found.unmatched.begin(), found.unmatched.end());
  }
  if (operands.empty()) lists.emplace_back(kStandardInputList);
  for (const expand::Expansion::Unmatched& operand : unmatched) {
    output.WriteNotice(expand::UnmatchedListNotice(operand));
  }
  if (!unmatched.empty()) return {kStatusFailure, {}};
  const MergeOutcome merged = MergeLists(lists, {zero, selected}, output);
  return {merged.passed ? 0 : kStatusFailure, merged.written};
}

}  // namespace multisum::merge
