// How an engine reaches the functions of its digest library: through a
// struct of typed pointers, filled once before the engine opens its first
// state, so that the digest loop calls each function directly through a
// pointer and never looks anything up.
//
// A library linked into the executable (its static archive) fills each
// pointer with the function's address. A library that the build loads
// (MULTISUM_LOAD_<LIBRARY>, cmake/Dependencies.cmake) is loaded the first
// time one of its engines opens a state, and its functions resolved then:
// a run pays the start-up of the one library its algorithm needs, and the
// executable starts without any. A mode that digests opens that first
// state on the calling thread before it opens any file or starts any
// worker (digest::ReadyEngines), so that the load has a descriptor free. The lists of functions (a macro
// LIST(F) that names each as F(name)) are the only place that says which
// functions an engine uses.
#pragma once

#include <string_view>

namespace multisum::digest {

// A shared library loaded for good (never unloaded: its functions stay in
// use until the process ends).
class SharedLibrary {
 public:
  // Loads the library SONAME. When it cannot be loaded, ends the process
  // with status 1 after a line on standard error that names it, says which
  // commands need it (USERS, with the verb: "md5sum needs", "the SHA-3
  // commands need") and why it failed.
  SharedLibrary(const char* soname, std::string_view users);

  // The address of the function NAME; ends the process in the same way
  // when the library lacks it.
  void* Find(const char* name) const;

 private:
  void* handle_;
  const char* soname_;
  std::string_view users_;
};

}  // namespace multisum::digest

// One member of a struct of function pointers, typed after the library's
// own declaration of NAME.
#define MULTISUM_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

// Fills FUNCTIONS, a struct of the pointers that LIST names, from the
// shared library SONAME, loaded now (see SharedLibrary for USERS and for
// what happens when it is missing).
#define MULTISUM_LOAD_FUNCTIONS(functions, LIST, soname, users)                      \
  do {                                                                             \
    const ::multisum::digest::SharedLibrary multisum_library(soname, users);       \
    auto& multisum_functions = functions;                                          \
    LIST(MULTISUM_FIND_LOADED_FUNCTION)                                            \
  } while (false)
#define MULTISUM_FIND_LOADED_FUNCTION(name) \
  multisum_functions.name = reinterpret_cast<decltype(&::name)>(multisum_library.Find(#name));

// Fills FUNCTIONS with the functions linked into the executable.
#define MULTISUM_LINK_FUNCTIONS(functions, LIST) \
  do {                                           \
    auto& multisum_functions = functions;        \
    LIST(MULTISUM_FIND_LINKED_FUNCTION)          \
  } while (false)
#define MULTISUM_FIND_LINKED_FUNCTION(name) multisum_functions.name = &::name;
