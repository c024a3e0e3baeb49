// The digests of a few names digested ahead of the run that reports them:
// the names an audit finds unlisted, which must be known before any line is
// written, since one of them may be a listed file moved.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "run/work_observer.hpp"
#include "run/workers.hpp"

namespace multisum::audit {

// The digest text of each of NAMES under ROW, in their order, digesting
// with the jobs of WORKERS; none for a name that gives no digest or is the file
// PASSED_OVER names.
std::vector<std::optional<std::string>> DigestNames(
    const digest::DigestRow& row, std::span<const char* const> names, run::Workers& workers,
    run::WorkObserver* observer, const os::PassedOver& passed_over);

}  // namespace multisum::audit
