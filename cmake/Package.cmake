# What the two release packages take from this build.
#
# The tarball, multisum-X.Y.Z-linux-PROCESSOR.tar.gz, is what "cpack" (the
# tarball preset's last step) packs from the installed tree of
# cmake/Install.cmake: a fully static build (MULTISUM_FULLY_STATIC), to
# unpack anywhere, whose executable needs no library at all. Its name goes
# to packages.txt, "tarball FILE", for the tests of the packages.
#
# The Debian package is built from debian/ by dpkg-buildpackage, with this
# build system run by debhelper. From here it takes:
# - the paragraph of its description that names the algorithms, made from
#   the algorithm table, as the substitution variable multisum:Description
#   in debian-description.substvars, which debian/rules hands to
#   dh_gencontrol;
# - the source packages of what is linked in statically, for its
#   Static-Built-Using field, in debian-static-built-using.substvars;
# - in a build that loads digest libraries, the target library_probe (not
#   built by default): an executable linked with exactly the functions that
#   the engines load (packaging/library_probe.c). The executable itself
#   names none of those libraries, so dh_shlibdeps computes the package's
#   dependencies on them from the probe.
string(TOLOWER ${CMAKE_SYSTEM_NAME} system_name)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${system_name}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_CONTACT "multisum maintainers <maintainers@multisum.example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
file(WRITE ${PROJECT_BINARY_DIR}/packages.txt "tarball ${CPACK_PACKAGE_FILE_NAME}.tar.gz\n")
include(CPack)

# The algorithms come from the table (cmake/CommandTexts.cmake). A
# substitution variable holds one line: the paragraph's lines are joined by
# ${Newline}, which dpkg-gencontrol expands into the lines of the field.
# Assigned with "?=", as the package of debug symbols has a description of
# its own and does not use it.
wrap_text("multisum is one small executable that answers to a command name per digest \
algorithm: ${MULTISUM_ALGORITHM_NAMES_TEXT}. It expands file-name patterns itself and prints \
one line per file, or the digest of standard input; it also verifies checksum lists." 76
          description)
string(REPLACE "\n" "\${Newline}" description "${description}")
file(WRITE ${PROJECT_BINARY_DIR}/debian-description.substvars
     "multisum:Description?=${description}\n")

# The source packages of the static archives linked into the executable,
# each with its exact version, as the substitution variable
# multisum:Static-Built-Using in debian-static-built-using.substvars: the
# package's Static-Built-Using field, which tells the distribution that a
# new version of one of them (a security update of libcrypto) reaches
# multisum only when it is built again. Empty where there is no dpkg-query
# (no Debian package is built there) or nothing is linked statically.
include(${CMAKE_CURRENT_LIST_DIR}/LinkedArchives.cmake)
find_program(DPKG_QUERY_PROGRAM dpkg-query)
set(static_sources)
if(DPKG_QUERY_PROGRAM)
  multisum_linked_archives(linked_archives)
  multisum_archive_packages("${linked_archives}" linked_packages)
  foreach(package IN LISTS linked_packages)
    execute_process(COMMAND ${DPKG_QUERY_PROGRAM} --show
                    "--showformat=\${source:Package} (= \${source:Version})" ${package}
                    OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND static_sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES static_sources)
endif()
list(JOIN static_sources ", " static_sources)
file(WRITE ${PROJECT_BINARY_DIR}/debian-static-built-using.substvars
     "multisum:Static-Built-Using=${static_sources}\n")

if(MULTISUM_LOADED_LIBRARIES)
  add_executable(library_probe EXCLUDE_FROM_ALL packaging/library_probe.c)
  target_include_directories(library_probe PRIVATE ${PROJECT_SOURCE_DIR}/src)
  # The loading build's definitions and headers, and the shared libraries
  # it loads linked in.
  target_include_directories(library_probe SYSTEM PRIVATE
    $<TARGET_PROPERTY:multisum_digest_libraries,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(library_probe PRIVATE
    $<TARGET_PROPERTY:multisum_digest_libraries,INTERFACE_COMPILE_DEFINITIONS>)
  if(NOT MULTISUM_STATIC_DEPS)
    target_link_libraries(library_probe PRIVATE OpenSSL::Crypto PkgConfig::XXHASH)
  endif()
  if(MULTISUM_GCRYPT_LOADED)
    target_link_libraries(library_probe PRIVATE PkgConfig::GCRYPT)
  endif()
  if(MULTISUM_ISAL_LOADED)
    target_link_libraries(library_probe PRIVATE ${ISAL_SHARED_LIBRARY})
  endif()
  target_compile_options(library_probe PRIVATE -Wno-deprecated-declarations)
endif()
