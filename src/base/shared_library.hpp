// Shared libraries loaded while the program runs: the digest libraries of a
// build that loads them on demand (digest/library_functions.hpp). A file of
// its own, so that a build that links them in carries none of the loader's
// calls.
#pragma once

namespace multisum::os {

// Loads the shared library SONAME for good, its symbols bound at once and
// kept to itself; null when it cannot be loaded (LoaderError says why).
void* LoadSharedLibrary(const char* soname);

// The address of NAME in LIBRARY, one that LoadSharedLibrary gave; null when
// it has none (LoaderError says why).
void* FindInSharedLibrary(void* library, const char* name);

// The loader's reason for the last failure of the two above, or null when
// it gives none.
const char* LoaderError();

}  // namespace multisum::os
