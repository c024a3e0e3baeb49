#pragma once

#include "base/os.hpp"

namespace multisum::cli {

// Prints the five-line notice with the maker's contact details; stops at the
// first line that cannot be written and returns how that went.
os::WriteOutcome AuthorInformation();

}  // namespace multisum::cli
