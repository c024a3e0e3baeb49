# Installs the executable, its nine command names beside it as hard links to
# it, and the manual page.
include(GNUInstallDirs)

install(TARGETS multisum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The links are made at install time, against the prefix given to
# "cmake --install --prefix" (and under DESTDIR), not the configured one.
# A name left by an earlier installation is replaced, so that every name
# always shares the freshly installed file.
install(CODE "
  set(bin \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${bin}\")
    set(bin \"\${CMAKE_INSTALL_PREFIX}/\${bin}\")
  endif()
  set(bin \"\$ENV{DESTDIR}\${bin}\")
  foreach(name ${MULTISUM_COMMANDS})
    message(STATUS \"Installing: \${bin}/\${name} (hard link to multisum)\")
    file(REMOVE \"\${bin}/\${name}\")
    file(CREATE_LINK \"\${bin}/multisum\" \"\${bin}/\${name}\")
  endforeach()
")

# The manual page carries the project's version.
configure_file(man/multisum.1 ${PROJECT_BINARY_DIR}/man/multisum.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/multisum.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
