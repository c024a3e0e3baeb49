// The files that checksum lists name, counted before they are verified, so
// that the share of the bytes to read is known from the start.
#pragma once

#include <span>

#include "digest/digest_table.hpp"
#include "run/work_observer.hpp"

namespace multisum::verify {

// Whether every one of LISTS, and standard input when STANDARD_INPUT says
// it is a list too, can be read twice: a regular file, which a first
// reading leaves whole, unlike a pipe or a terminal.
bool ListsReadTwice(std::span<const char* const> lists, bool standard_input);

// Reads standard input when STANDARD_INPUT says so, from where it stands
// and back there, then each of LISTS, once, and tells OBSERVER of every
// file a line of them names for SELECTED (NUL-ended records with ZERO),
// then that every name is found. A list that cannot be read counts nothing
// here: verifying it reports why.
void CountListedFiles(std::span<const char* const> lists, bool standard_input,
                      const digest::DigestRow* selected, bool zero, run::WorkObserver& observer);

}  // namespace multisum::verify
