/* An executable linked with exactly the functions of the digest libraries
 * that the engines load when a command first needs them
 * (src/digest/library_functions.hpp). The executable itself names none of
 * those libraries, so the Debian package's dependencies on them are
 * computed from this one by dh_shlibdeps, with the versions that these
 * functions need (debian/rules). Built with MULTISUM_LOAD_<LIBRARY> as the
 * executable is, for that alone; never installed or run. */
#define OPENSSL_API_COMPAT 10101
#if MULTISUM_LOAD_LIBCRYPTO
#include <openssl/md5.h>
#endif
#if MULTISUM_LOAD_GCRYPT
#include <gcrypt.h>
#endif
#if MULTISUM_LOAD_XXHASH
#include <xxhash.h>
#endif
#if MULTISUM_LOAD_ISAL
#include <isa-l/crc.h>
#endif

#include "digest/library_function_lists.hpp"

/* Of external linkage, so that neither the compiler nor the linker drops
 * the references, and with them the libraries. */
#define MULTISUM_ADDRESS(name) (void (*)(void))name,
void (*const multisum_probe_functions[])(void) = {
#if MULTISUM_LOAD_LIBCRYPTO
    MULTISUM_LIBCRYPTO_FUNCTIONS(MULTISUM_ADDRESS)
#endif
#if MULTISUM_LOAD_GCRYPT
    MULTISUM_GCRYPT_FUNCTIONS(MULTISUM_ADDRESS)
#endif
#if MULTISUM_LOAD_XXHASH
    MULTISUM_XXHASH_FUNCTIONS(MULTISUM_ADDRESS)
#endif
#if MULTISUM_LOAD_ISAL
    MULTISUM_ISAL_FUNCTIONS(MULTISUM_ADDRESS)
#endif
    0};

int main(int argc, char** argv) {
  (void)argv;
  return multisum_probe_functions[argc] == 0;
}
