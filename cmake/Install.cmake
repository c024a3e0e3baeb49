# Installs the executable with its nine command names as hard links to it,
# the manual page and the copyright notice. The same tree, under /usr, is
# what the packages hold.
#
# The SHA-3 names go beside the executable in bin/. The names that the
# system's own tools carry go to lib/multisum/bin/, so that installing
# multisum never shadows those tools for everyone: whoever wants multisum's
# puts that folder ahead in PATH. MULTISUM_INSTALL_SYSTEM_NAMES puts them in
# bin/ instead; "cmake -D MULTISUM_INSTALL_SYSTEM_NAMES=ON -P
# cmake_install.cmake" makes the same choice at install time.
include(GNUInstallDirs)

set(MULTISUM_SYSTEM_NAMES_DIR lib/multisum/bin)

install(TARGETS multisum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(cmake/InstallLinks.cmake.in ${PROJECT_BINARY_DIR}/InstallLinks.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/InstallLinks.cmake)

# The manual page carries the project's version, and is compressed as
# manual pages are installed on the systems that the package is for.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(man/multisum.1 ${PROJECT_BINARY_DIR}/man/multisum.1 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/multisum.1.gz
  COMMAND ${GZIP_PROGRAM} --best --no-name --keep --force multisum.1
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
  DEPENDS ${PROJECT_BINARY_DIR}/man/multisum.1
  VERBATIM)
add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/man/multisum.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/multisum.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
