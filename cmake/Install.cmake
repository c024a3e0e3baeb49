# Installs the executable, its nine names as hard links beside it, and the
# manual page.
include(GNUInstallDirs)
install(TARGETS multisum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  foreach(name ${MULTISUM_COMMANDS})
    message(STATUS \"Linking: \${bin}/\${name}\")
    file(REMOVE \"\${bin}/\${name}\")
    file(CREATE_LINK \"\${bin}/multisum\" \"\${bin}/\${name}\")
  endforeach()
")
if(EXISTS ${PROJECT_SOURCE_DIR}/man/multisum.1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/multisum.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
