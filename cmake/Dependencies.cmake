# The digest libraries: libcrypto for MD5, libgcrypt (with its error
# library) for SHA-3, and for SHA-1 and SHA-2 libcrypto where the libraries
# are linked in and libgcrypt where they are loaded;
# src/digest/algorithms.def binds each algorithm to its library in both
# builds. Both are found as a distribution expects: OpenSSL through CMake's
# own module, libgcrypt through pkg-config.
#
# MULTISUM_STATIC_DEPS links their static archives: no dynamic symbol
# resolution for them at start-up, and only the objects the program calls
# are linked in. Otherwise the executable links neither: each engine loads
# its shared library the first time a command of its own runs
# (src/digest/library_functions.hpp), so that a run pays the start-up of
# the one library it uses and none when it runs no checksum mode (the
# version, the installer, a merge). The loaded
# libraries are named by their SONAME, read here off the very files found,
# so that the engines load the version they were compiled against.
#
# multisum_digest_libraries carries all of this to whatever links the
# program's code; MULTISUM_LOADED_LIBRARIES lists the SONAMEs loaded.
if(MULTISUM_STATIC_DEPS)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

find_package(PkgConfig REQUIRED)
# libgcrypt's pkg-config file names its error library only for static
# linking, so both modules are asked for; the imported target then holds
# the files found with the suffixes in force.
set(saved_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
if(MULTISUM_STATIC_DEPS)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${CMAKE_STATIC_LIBRARY_SUFFIX})
endif()
pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt gpg-error)
set(CMAKE_FIND_LIBRARY_SUFFIXES ${saved_suffixes})

add_library(multisum_digest_libraries INTERFACE)
if(MULTISUM_STATIC_DEPS)
  target_link_libraries(multisum_digest_libraries INTERFACE OpenSSL::Crypto PkgConfig::GCRYPT)
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_LOAD_DIGEST_LIBRARIES=0)
  return()
endif()

# The SONAME of the shared library LIBRARY, into RESULT.
function(read_soname library result)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library}
                  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  if(NOT headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "${library} names no SONAME: it cannot be loaded by name")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(gcrypt_library ${GCRYPT_LINK_LIBRARIES})
list(FILTER gcrypt_library INCLUDE REGEX "/libgcrypt[^/]*$")
read_soname("${OPENSSL_CRYPTO_LIBRARY}" libcrypto_soname)
read_soname("${gcrypt_library}" gcrypt_soname)
set(MULTISUM_LOADED_LIBRARIES ${libcrypto_soname} ${gcrypt_soname})
message(STATUS "Digest libraries loaded on demand: ${MULTISUM_LOADED_LIBRARIES}")

target_include_directories(multisum_digest_libraries SYSTEM INTERFACE
  $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::GCRYPT,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(multisum_digest_libraries INTERFACE
  MULTISUM_LOAD_DIGEST_LIBRARIES=1
  MULTISUM_LIBCRYPTO_SONAME="${libcrypto_soname}"
  MULTISUM_GCRYPT_SONAME="${gcrypt_soname}")
target_link_libraries(multisum_digest_libraries INTERFACE ${CMAKE_DL_LIBS})
