// The files that checksum lists name, counted before they are verified, so
// that the share of the bytes to read is known from the start.
#pragma once

#include <span>

#include "digest/digest_table.hpp"
#include "run/work_observer.hpp"

namespace multisum::verify {

// Whether every one of LISTS can be read twice: a regular file, which a
// first reading leaves whole, unlike a pipe or a terminal.
bool ListsReadTwice(std::span<const char* const> lists);

// Reads each of LISTS once and tells OBSERVER of every file a line of it
// names for SELECTED (NUL-ended records with ZERO), then that every name is
// found. A list that cannot be read counts nothing here: verifying it
// reports why.
void CountListedFiles(std::span<const char* const> lists, const digest::DigestRow* selected,
                      bool zero, run::WorkObserver& observer);

}  // namespace multisum::verify
