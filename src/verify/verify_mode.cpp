#include "verify/verify_mode.hpp"

#include <span>

#include "base/exit_status.hpp"
#include "expand/operands.hpp"

namespace multisum::verify {
namespace {

// The lists that OPERANDS name, each operand that names none reported.
expand::Expansion ExpandLists(const std::vector<std::string>& operands,
                              run::LineOutput& output) {
  expand::Expansion lists = expand::ExpandOperands(operands);
  for (const expand::Expansion::Unmatched& operand : lists.unmatched) {
    output.WriteNotice(expand::UnmatchedListNotice(operand));
  }
  return lists;
}

}  // namespace

run::Outcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                             lines::CheckOptions options, unsigned jobs, run::LineOutput& output,
                             run::WorkObserver* observer) {
  ListVerifier verifier(selected, options, jobs, output, observer);
  if (operands.empty()) {
    if (observer != nullptr) observer->MeasureStandardInput();
    const bool passed = verifier.VerifyStandardInput();
    return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
  }
  const bool standard_input = expand::TakeStandardInputOperands(operands);
  const expand::Expansion lists = ExpandLists(operands, output);
  if (observer != nullptr) {
    observer->MeasureNames(std::span<const char* const>(lists.names.begin(), lists.names.end()));
  }
  bool passed = lists.unmatched.empty();
  if (standard_input) passed = verifier.VerifyStandardInput() && passed;
  for (const char* list_name : lists.names) {
    if (verifier.WriteFailure().Failed()) break;
    passed = verifier.VerifyListFile(list_name) && passed;
  }
  return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
}

}  // namespace multisum::verify
