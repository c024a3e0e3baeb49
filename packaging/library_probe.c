/* An executable linked with exactly the functions of the digest libraries
 * that the engines load when a command first needs them
 * (src/digest/library_functions.hpp). The executable itself names neither
 * library, so the Debian package's dependencies on them are computed from
 * this one by dpkg-shlibdeps, with the versions that these functions need
 * (cmake/Package.cmake). Built, never installed or run. */
#define OPENSSL_API_COMPAT 10101
#include <gcrypt.h>
#include <openssl/md5.h>

#include "digest/library_function_lists.hpp"

/* Of external linkage, so that neither the compiler nor the linker drops
 * the references, and with them the libraries. */
#define MULTISUM_ADDRESS(name) (void (*)(void))name,
void (*const multisum_probe_functions[])(void) = {
    MULTISUM_LIBCRYPTO_FUNCTIONS(MULTISUM_ADDRESS) MULTISUM_GCRYPT_FUNCTIONS(MULTISUM_ADDRESS)};

int main(int argc, char** argv) {
  (void)argv;
  return multisum_probe_functions[argc] == 0;
}
