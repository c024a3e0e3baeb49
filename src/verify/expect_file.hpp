// One file against a digest given on the command line: whether the file's
// digest is that one, told by a report line and by the status.
#pragma once

#include <string>

#include "check/check_options.hpp"
#include "lines/expected_digest.hpp"
#include "run/line_output.hpp"
#include "run/outcome.hpp"
#include "run/work_observer.hpp"

namespace multisum::verify {

// Digests NAME under EXPECTED's algorithm ("-" where no file has that name:
// standard input, trimmed as the file digest takes it) and writes
// "NAME: OK" with status 0 when the digest is EXPECTED's, "NAME: FAILED"
// with status 1 when not, and "NAME: FAILED open or read" with the reason
// on standard error and status 1 when there is none; under OPTIONS, quiet
// leaves out the OK line and status every line.
run::Outcome CheckExpectedDigest(const lines::ExpectedDigest& expected, const std::string& name,
                                 check::CheckOptions options, run::LineOutput& output,
                                 run::WorkObserver* observer);

}  // namespace multisum::verify
