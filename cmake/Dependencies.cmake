# The digest library and its error library. Static archives keep start-up
# close to that of a plain C program: no dynamic symbol resolution for them.
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
if(MULTISUM_STATIC_DEPS)
  find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
else()
  find_library(GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES gpg-error REQUIRED)
endif()

add_library(multisum_gcrypt INTERFACE)
target_include_directories(multisum_gcrypt SYSTEM INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(multisum_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY})
