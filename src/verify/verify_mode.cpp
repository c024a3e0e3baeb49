#include "verify/verify_mode.hpp"

#include <unistd.h>

#include <span>

#include "base/exit_status.hpp"
#include "expand/operands.hpp"
#include "run/line_holding.hpp"
#include "verify/listed_files.hpp"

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
                             check::CheckOptions options, unsigned jobs, run::LineOutput& output,
                             run::WorkObserver* observer) {
  // Several jobs, asked for speed, may hold their lines where nobody
  // takes them as they come, as the file digest does.
  const bool hold_lines = jobs > 1 && run::LineHolding::HarmlessFor(STDOUT_FILENO);
  ListVerifier verifier(selected, options, jobs, output, observer, hold_lines);
  const bool standard_input = operands.empty() || expand::TakeStandardInputOperands(operands);
  const expand::Expansion lists = ExpandLists(operands, output);
  const std::span<const char* const> list_names(lists.names.begin(), lists.names.end());
  // The bytes to read are those of the listed files: counted before the
  // work where every list can be read twice (standard input too, when it
  // is a regular file), else as the lines are read, and known once every
  // list is.
  const bool counted_before = observer != nullptr && ListsReadTwice(list_names, standard_input);
  if (counted_before) {
    CountListedFiles(list_names, standard_input, selected, options.zero, *observer);
  } else if (observer != nullptr) {
    verifier.TellNamesFound();
  }
  bool passed = lists.unmatched.empty();
  if (standard_input) passed = verifier.VerifyStandardInput() && passed;
  for (const char* list_name : lists.names) {
    if (verifier.WriteFailure().Failed()) break;
    passed = verifier.VerifyListFile(list_name) && passed;
  }
  if (observer != nullptr && !counted_before) observer->AllNamesFound();
  return {passed ? 0 : kStatusFailure, verifier.WriteFailure()};
}

}  // namespace multisum::verify
