/*
 * Forwards loading, symbol lookup and error text straight to the dynamic loader.
 */
#include "base/shared_library.hpp"

#include <dlfcn.h>

namespace multisum::os {

void* LoadSharedLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void* FindInSharedLibrary(void* library, const char* name) { return dlsym(library, name); }

// Reading the error clears it, so a second call straight after gives null.
const char* LoaderError() { return dlerror(); }

}  // namespace multisum::os
