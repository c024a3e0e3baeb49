# The two release packages that "cpack" (the package preset's last step)
# makes from the installed tree of cmake/Install.cmake:
# - multisum_X.Y.Z_ARCH.deb for Debian-like systems, installing under /usr,
#   from this build: Debian packages link the system's shared libraries, and
#   dpkg-shlibdeps computes the package's dependencies from the executable;
# - multisum-X.Y.Z-linux-PROCESSOR.tar.gz, the same tree under one folder,
#   to unpack anywhere. With MULTISUM_STATIC_TARBALL (the package preset) it
#   is packed from a fully static build of its own, made and tested beside
#   this one in static/, whose executable needs no library at all.
# The names of both files go to packages.txt, "deb FILE" and "tarball FILE",
# for the tests of the packages, with "loads SONAME" for each library that
# the Debian package's executable loads only when a command needs it.
string(TOLOWER ${CMAKE_SYSTEM_NAME} system_name)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${system_name}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_CONTACT "multisum maintainers <maintainers@multisum.example.org>")
# The algorithms and their count come from the table (cmake/CommandTexts.cmake).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "checksums of files and standard input with ${MULTISUM_COMMAND_COUNT_WORD} digest algorithms")
wrap_text("multisum is one small executable that answers to a command name per digest \
algorithm: ${MULTISUM_ALGORITHM_NAMES_TEXT}. It expands file-name patterns itself and prints \
one line per file, or the digest of standard input; it also verifies checksum lists." 76
          CPACK_PACKAGE_DESCRIPTION)
wrap_text("Its own command names are installed in /usr/bin. The names that the system's own \
tools carry go to /usr/lib/multisum/bin, for those who put it ahead in PATH." 76 installed_names)
string(APPEND CPACK_PACKAGE_DESCRIPTION "\n${installed_names}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
set(package_lines "tarball ${CPACK_PACKAGE_FILE_NAME}.tar.gz\n")

# CPack reads this file once per generator, with CPACK_GENERATOR set to it.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)
set(project_config)

find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                  OUTPUT_VARIABLE debian_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  list(PREPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture})
  set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${PROJECT_VERSION}_${debian_architecture}.deb)
  string(PREPEND package_lines "deb ${CPACK_DEBIAN_FILE_NAME}\n")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The dependencies are computed by dpkg-shlibdeps, never written by hand:
  # from the executable and, where it loads the digest libraries only when
  # a command needs them (and so names neither), from the probe linked with
  # the functions it loads (packaging/library_probe.c). One run over both
  # gives one list, each package once.
  set(shlibdeps_files $<TARGET_FILE:multisum>)
  if(MULTISUM_LOADED_LIBRARIES)
    add_executable(library_probe packaging/library_probe.c)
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
    list(APPEND shlibdeps_files $<TARGET_FILE:library_probe>)
    foreach(library IN LISTS MULTISUM_LOADED_LIBRARIES)
      string(APPEND package_lines "loads ${library}\n")
    endforeach()
  endif()
  find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps REQUIRED)
  # dpkg-shlibdeps wants a debian/control where it runs.
  set(shlibdeps_directory ${PROJECT_BINARY_DIR}/shlibdeps)
  file(WRITE ${shlibdeps_directory}/debian/control "")
  string(APPEND project_config "
if(CPACK_GENERATOR STREQUAL \"DEB\")
  execute_process(COMMAND \"${DPKG_SHLIBDEPS_PROGRAM}\" -O ${shlibdeps_files}
                  WORKING_DIRECTORY \"${shlibdeps_directory}\"
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE \"^.*Depends=\" \"\" CPACK_DEBIAN_PACKAGE_DEPENDS \"\${depends}\")
endif()
")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/packages.txt "${package_lines}")

if(MULTISUM_STATIC_TARBALL)
  include(ExternalProject)
  set(static_build ${PROJECT_BINARY_DIR}/static)
  ExternalProject_Add(static_tarball_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${static_build}
    CMAKE_ARGS -D CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -D CMAKE_C_COMPILER=${CMAKE_C_COMPILER}
               -D CMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -D MULTISUM_STATIC_DEPS=ON
               -D MULTISUM_FULLY_STATIC=ON
               -D MULTISUM_TESTS=${MULTISUM_TESTS}
               -D MULTISUM_WERROR=${MULTISUM_WERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  if(MULTISUM_TESTS)
    add_test(NAME static_build_tests
             COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${static_build} --output-on-failure)
  endif()
  string(APPEND project_config "
# The tarball is packed from the fully static build.
if(CPACK_GENERATOR STREQUAL \"TGZ\")
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${static_build};${PROJECT_NAME};ALL;/\")
endif()
")
endif()
file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT "${project_config}")

include(CPack)
