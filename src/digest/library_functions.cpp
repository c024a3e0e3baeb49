#include "digest/library_functions.hpp"

#include <cstdio>

#include "base/message.hpp"
#include "base/os.hpp"
#include "base/shared_library.hpp"

namespace multisum::digest {
namespace {

// Ends the process as the header says, with the loader's own reason: WHAT
// is the library, NAME the function missing from it or empty, USERS who
// needs it, with the verb. The
// line is formatted into a fixed buffer (cut short if need be) so that the
// end allocates nothing, like the end for lack of memory.
[[noreturn]] void EndWithoutLibrary(const char* what, const char* name, std::string_view users) {
  const char* reason = os::LoaderError();
  char line[1024];
  const int length =
      std::snprintf(line, sizeof line, "%.*scannot load %s%s%s, which %.*s: %s\n",
                    static_cast<int>(MessagePrefix().size()), MessagePrefix().data(), name,
                    *name != '\0' ? " from " : "", what, static_cast<int>(users.size()),
                    users.data(), reason != nullptr ? reason : "unknown reason");
  std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (size >= sizeof line) {
    size = sizeof line - 1;
    line[size - 1] = '\n';
  }
  os::EndWithLine(std::string_view(line, size));
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname, std::string_view users)
    : handle_(os::LoadSharedLibrary(soname)), soname_(soname), users_(users) {
  if (handle_ == nullptr) EndWithoutLibrary(soname, "", users);
}

void* SharedLibrary::Find(const char* name) const {
  void* function = os::FindInSharedLibrary(handle_, name);
  if (function == nullptr) EndWithoutLibrary(soname_, name, users_);
  return function;
}

}  // namespace multisum::digest
