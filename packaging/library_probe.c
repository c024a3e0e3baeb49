/* An executable linked with exactly the functions of the digest libraries
 * that the engines load when a command first needs them
 * (src/digest/library_functions.hpp). The executable itself names neither
 * library, so the Debian package's dependencies on them are computed from
 * this one by dpkg-shlibdeps, with the versions that these functions need
 * (cmake/Package.cmake). Built, never installed or run. */
#define OPENSSL_API_COMPAT 10101
#include <gcrypt.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include "digest/library_function_lists.hpp"

#define MULTISUM_ADDRESS(name) (void (*)(void))name,
static void (*const functions[])(void) = {
    MULTISUM_LIBCRYPTO_FUNCTIONS(MULTISUM_ADDRESS) MULTISUM_GCRYPT_FUNCTIONS(MULTISUM_ADDRESS)};

int main(void) { return functions[0] == 0; }
