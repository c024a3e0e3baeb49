# The digest libraries: libcrypto for MD5, SHA-1 and SHA-2, libgcrypt (with
# its error library) for SHA-3; src/digest/algorithms.def binds each
# algorithm to its library. Static archives keep start-up close to that of a
# plain C program: no dynamic symbol resolution for them, and only the
# objects the program calls are linked in.
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
find_path(CRYPTO_INCLUDE_DIR openssl/md5.h REQUIRED)
if(MULTISUM_STATIC_DEPS)
  find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
  find_library(CRYPTO_LIBRARY NAMES libcrypto.a REQUIRED)
else()
  find_library(GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES gpg-error REQUIRED)
  find_library(CRYPTO_LIBRARY NAMES crypto REQUIRED)
endif()

add_library(multisum_digest_libraries INTERFACE)
target_include_directories(multisum_digest_libraries SYSTEM INTERFACE
                           ${GCRYPT_INCLUDE_DIR} ${CRYPTO_INCLUDE_DIR})
target_link_libraries(multisum_digest_libraries INTERFACE
                      ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} ${CRYPTO_LIBRARY})
