# The digest libraries: libcrypto for MD5 and BLAKE2b, libgcrypt (with its
# error library) for SHA-3, and for SHA-1 and SHA-2 libcrypto where the
# libraries are linked in and libgcrypt where they are loaded; libxxhash for
# the xxHash family; ISA-L (libisal) for CRC32C where the build can have
# it. src/digest/algorithms.def binds each algorithm to its library in both
# builds, and the configure step stops when it names a library this file
# does not know. They are found as a distribution expects: OpenSSL through
# CMake's own module, the others through pkg-config.
#
# MULTISUM_STATIC_DEPS links their static archives: no dynamic symbol
# resolution for them at start-up, and only the objects the program calls
# are linked in. Debian ships ISA-L without a static archive: such a build
# loads it when crc32csum first needs it, and a fully static build, which
# can load nothing, computes CRC32C with its own code instead. Otherwise the executable links neither: each engine loads
# its shared library the first time a command of its own runs
# (src/digest/library_functions.hpp), so that a run pays the start-up of
# the one library it uses and none when it runs no checksum mode (the
# version, the installer, a merge). The loaded
# libraries are named by their SONAME, read here off the very files found,
# so that the engines load the version they were compiled against.
#
# multisum_digest_libraries carries all of this to whatever links the
# program's code; MULTISUM_LOADED_LIBRARIES lists the SONAMEs loaded.
set(known_libraries libcrypto libgcrypt libxxhash libisal)
foreach(library IN LISTS MULTISUM_TABLE_LINKED_LIBRARIES MULTISUM_TABLE_LOADED_LIBRARIES)
  if(NOT library IN_LIST known_libraries)
    message(FATAL_ERROR "${MULTISUM_ALGORITHM_TABLE} names the library ${library}, which "
            "cmake/Dependencies.cmake does not find: add it there")
  endif()
endforeach()

# The SONAME of the shared library LIBRARY, into RESULT.
function(read_soname library result)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library}
                  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  if(NOT headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "${library} names no SONAME: it cannot be loaded by name")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

add_library(multisum_digest_libraries INTERFACE)
set(MULTISUM_LOADED_LIBRARIES)
set(MULTISUM_ISAL_LOADED OFF)

# ISA-L: linked from its static archive where the build links the others so
# and there is one, else loaded, except in a fully static build.
find_path(ISAL_INCLUDE_DIR isa-l/crc.h)
find_library(ISAL_STATIC_LIBRARY NAMES libisal.a)
find_library(ISAL_SHARED_LIBRARY NAMES isal)
if(NOT ISAL_INCLUDE_DIR OR (NOT ISAL_SHARED_LIBRARY AND NOT ISAL_STATIC_LIBRARY))
  message(STATUS "ISA-L not found: CRC32C is the program's own code")
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=0)
elseif(MULTISUM_STATIC_DEPS AND ISAL_STATIC_LIBRARY)
  target_include_directories(multisum_digest_libraries SYSTEM INTERFACE ${ISAL_INCLUDE_DIR})
  target_link_libraries(multisum_digest_libraries INTERFACE ${ISAL_STATIC_LIBRARY})
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=1
                             MULTISUM_LOAD_ISAL=0)
elseif(MULTISUM_FULLY_STATIC OR NOT ISAL_SHARED_LIBRARY)
  message(STATUS "ISA-L can be neither linked nor loaded here: CRC32C is the program's own code")
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=0)
else()
  set(MULTISUM_ISAL_LOADED ON)
  read_soname("${ISAL_SHARED_LIBRARY}" isal_soname)
  list(APPEND MULTISUM_LOADED_LIBRARIES ${isal_soname})
  target_include_directories(multisum_digest_libraries SYSTEM INTERFACE ${ISAL_INCLUDE_DIR})
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=1
                             MULTISUM_LOAD_ISAL=1 MULTISUM_ISAL_SONAME="${isal_soname}")
  target_link_libraries(multisum_digest_libraries INTERFACE ${CMAKE_DL_LIBS})
endif()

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
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
set(CMAKE_FIND_LIBRARY_SUFFIXES ${saved_suffixes})

if(MULTISUM_STATIC_DEPS)
  target_link_libraries(multisum_digest_libraries INTERFACE
                        OpenSSL::Crypto PkgConfig::GCRYPT PkgConfig::XXHASH)
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_LOAD_DIGEST_LIBRARIES=0)
  message(STATUS "Digest libraries loaded on demand: ${MULTISUM_LOADED_LIBRARIES}")
  return()
endif()

# The one file of pkg-config's list that is the library NAME itself.
function(library_file files name result)
  list(FILTER files INCLUDE REGEX "/lib${name}[^/]*$")
  set(${result} ${files} PARENT_SCOPE)
endfunction()

library_file("${GCRYPT_LINK_LIBRARIES}" gcrypt gcrypt_library)
library_file("${XXHASH_LINK_LIBRARIES}" xxhash xxhash_library)
read_soname("${OPENSSL_CRYPTO_LIBRARY}" libcrypto_soname)
read_soname("${gcrypt_library}" gcrypt_soname)
read_soname("${xxhash_library}" xxhash_soname)
list(PREPEND MULTISUM_LOADED_LIBRARIES ${libcrypto_soname} ${gcrypt_soname} ${xxhash_soname})
message(STATUS "Digest libraries loaded on demand: ${MULTISUM_LOADED_LIBRARIES}")

target_include_directories(multisum_digest_libraries SYSTEM INTERFACE
  $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::GCRYPT,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::XXHASH,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(multisum_digest_libraries INTERFACE
  MULTISUM_LOAD_DIGEST_LIBRARIES=1
  MULTISUM_LIBCRYPTO_SONAME="${libcrypto_soname}"
  MULTISUM_GCRYPT_SONAME="${gcrypt_soname}"
  MULTISUM_XXHASH_SONAME="${xxhash_soname}")
target_link_libraries(multisum_digest_libraries INTERFACE ${CMAKE_DL_LIBS})
