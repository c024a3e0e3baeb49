# The digest libraries: libcrypto for MD5, libgcrypt (with its error
# library) for SHA-3, and for SHA-1 and SHA-2 libcrypto where the libraries
# are linked in and libgcrypt where they are loaded; libxxhash for the
# xxHash family; ISA-L (libisal) for CRC32C where the build can have it.
# src/digest/algorithms.def binds each algorithm to its library in both
# builds, and the configure step stops when it names a library this file
# does not know. They are found as a distribution expects: OpenSSL through
# CMake's own module, ISA-L by its files, the others through pkg-config.
#
# Each library is either linked in or loaded, on its own:
# - MULTISUM_STATIC_DEPS links the static archives of libcrypto and
#   libxxhash: no dynamic symbol resolution for them at start-up, and only
#   the objects the program calls are linked in. libgcrypt is loaded even
#   there, when a SHA-3 command first needs it, except in a fully static
#   build: linked in, it made every command start 0.1 ms later (xxh64sum
#   of a small file in 0.73 ms against 0.62 ms, with more of the executable
#   to map and bind) and saved a SHA-3 run only 0.05 ms of loading; SHA-3 is
#   the only algorithm it serves there. ISA-L is linked from its archive
#   where there is one; Debian ships it as a shared library only, so it is
#   loaded when crc32csum first needs it, and a fully static build, which
#   can load nothing, computes CRC32C with the program's own code.
# - Otherwise every library is loaded the first time a command of its own
#   runs (src/digest/library_functions.hpp), so that a run pays the start-up
#   of the one library it uses and none when it runs no checksum mode (the
#   version, the installer, a merge).
# The loaded libraries are named by their SONAME, read here off the very
# files found, so that the engines load the version they were compiled
# against; each engine's file loads or links by MULTISUM_LOAD_<LIBRARY>.
#
# multisum_digest_libraries carries all of this to whatever links the
# program's code; MULTISUM_LOADED_LIBRARIES lists the SONAMEs loaded, and
# MULTISUM_LINKED_LIBRARY_FILES the archives linked in.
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
set(MULTISUM_LINKED_LIBRARY_FILES)
set(MULTISUM_ISAL_LOADED OFF)
set(MULTISUM_GCRYPT_LOADED OFF)

# Marks LIBRARY (the name of MULTISUM_LOAD_<NAME>) as loaded from FILE.
function(load_library name file)
  read_soname("${file}" soname)
  set(MULTISUM_LOADED_LIBRARIES ${MULTISUM_LOADED_LIBRARIES} ${soname} PARENT_SCOPE)
  target_compile_definitions(multisum_digest_libraries INTERFACE
                             MULTISUM_LOAD_${name}=1 MULTISUM_${name}_SONAME="${soname}")
  target_link_libraries(multisum_digest_libraries INTERFACE ${CMAKE_DL_LIBS})
endfunction()

# ISA-L: linked from its static archive where the build links archives and
# there is one, else loaded, except in a fully static build.
find_path(ISAL_INCLUDE_DIR isa-l/crc.h)
find_library(ISAL_STATIC_LIBRARY NAMES libisal.a)
find_library(ISAL_SHARED_LIBRARY NAMES isal)
if(NOT ISAL_INCLUDE_DIR OR (NOT ISAL_SHARED_LIBRARY AND NOT ISAL_STATIC_LIBRARY))
  message(STATUS "ISA-L not found: CRC32C is the program's own code")
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=0)
elseif(MULTISUM_STATIC_DEPS AND ISAL_STATIC_LIBRARY)
  target_include_directories(multisum_digest_libraries SYSTEM INTERFACE ${ISAL_INCLUDE_DIR})
  target_link_libraries(multisum_digest_libraries INTERFACE ${ISAL_STATIC_LIBRARY})
  list(APPEND MULTISUM_LINKED_LIBRARY_FILES ${ISAL_STATIC_LIBRARY})
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=1
                             MULTISUM_LOAD_ISAL=0)
elseif(MULTISUM_FULLY_STATIC OR NOT ISAL_SHARED_LIBRARY)
  message(STATUS "ISA-L can be neither linked nor loaded here: CRC32C is the program's own code")
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=0)
else()
  set(MULTISUM_ISAL_LOADED ON)
  target_include_directories(multisum_digest_libraries SYSTEM INTERFACE ${ISAL_INCLUDE_DIR})
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_HAS_ISAL=1)
  load_library(ISAL "${ISAL_SHARED_LIBRARY}")
endif()

if(MULTISUM_STATIC_DEPS)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

find_package(PkgConfig REQUIRED)
# A module found with the suffixes in force: its imported target then holds
# the static archives where STATIC says so. libgcrypt's pkg-config file
# names its error library only for static linking, so both modules are
# asked for.
macro(find_module prefix static)
  # The files a previous configuration found, with other suffixes, are
  # forgotten.
  get_property(cached_variables DIRECTORY PROPERTY CACHE_VARIABLES)
  foreach(variable IN LISTS cached_variables)
    if(variable MATCHES "^pkgcfg_lib_${prefix}_")
      unset(${variable} CACHE)
    endif()
  endforeach()
  set(saved_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  if(${static})
    set(CMAKE_FIND_LIBRARY_SUFFIXES ${CMAKE_STATIC_LIBRARY_SUFFIX})
  endif()
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${saved_suffixes})
endmacro()
find_module(XXHASH MULTISUM_STATIC_DEPS libxxhash)
find_module(GCRYPT MULTISUM_FULLY_STATIC libgcrypt gpg-error)

# The one file of pkg-config's list that is the library NAME itself.
function(library_file files name result)
  list(FILTER files INCLUDE REGEX "/lib${name}[^/]*$")
  set(${result} ${files} PARENT_SCOPE)
endfunction()

target_include_directories(multisum_digest_libraries SYSTEM INTERFACE
  $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::GCRYPT,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::XXHASH,INTERFACE_INCLUDE_DIRECTORIES>)

if(MULTISUM_STATIC_DEPS)
  target_link_libraries(multisum_digest_libraries INTERFACE OpenSSL::Crypto PkgConfig::XXHASH)
  list(APPEND MULTISUM_LINKED_LIBRARY_FILES ${OPENSSL_CRYPTO_LIBRARY} ${XXHASH_LINK_LIBRARIES})
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_LOAD_DIGEST_LIBRARIES=0
                             MULTISUM_LOAD_LIBCRYPTO=0 MULTISUM_LOAD_XXHASH=0)
else()
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_LOAD_DIGEST_LIBRARIES=1)
  library_file("${XXHASH_LINK_LIBRARIES}" xxhash xxhash_library)
  load_library(LIBCRYPTO "${OPENSSL_CRYPTO_LIBRARY}")
  load_library(XXHASH "${xxhash_library}")
endif()

if(MULTISUM_FULLY_STATIC)
  target_link_libraries(multisum_digest_libraries INTERFACE PkgConfig::GCRYPT)
  list(APPEND MULTISUM_LINKED_LIBRARY_FILES ${GCRYPT_LINK_LIBRARIES})
  target_compile_definitions(multisum_digest_libraries INTERFACE MULTISUM_LOAD_GCRYPT=0)
else()
  set(MULTISUM_GCRYPT_LOADED ON)
  library_file("${GCRYPT_LINK_LIBRARIES}" gcrypt gcrypt_library)
  load_library(GCRYPT "${gcrypt_library}")
endif()
message(STATUS "Digest libraries loaded on demand: ${MULTISUM_LOADED_LIBRARIES}")
