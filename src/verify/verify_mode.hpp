// The verification mode: the lists that the operands name, verified one
// after the other.
#pragma once

#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "run/line_output.hpp"
#include "run/outcome.hpp"
#include "run/work_observer.hpp"
#include "verify/verify_list.hpp"

namespace multisum::verify {

// Verifies the lists that OPERANDS name, each expanded like a file operand,
// or standard input when there are none; an operand that is exactly "-" is
// standard input too, verified before the named lists. An operand that
// names no list is reported and fails the run. SELECTED is the command's
// algorithm, or null. JOBS listed files are verified at once. Lines go to
// OUTPUT; OBSERVER, when there is one, is told of the lists first and of
// the work.
run::Outcome RunVerification(const digest::DigestRow* selected, std::vector<std::string> operands,
                             check::CheckOptions options, unsigned jobs, run::LineOutput& output,
                             run::WorkObserver* observer);

}  // namespace multisum::verify
