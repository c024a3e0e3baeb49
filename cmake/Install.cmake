# Installs the executable with its command names as symbolic links to it,
# the manual page with a link to it for each command name, the changelog and
# the copyright notice. The same tree, under /usr, is what the packages hold.
#
# The names that are multisum's own go beside the executable in bin/. The
# names that the system's own tools carry go to lib/multisum/bin/, so that
# installing multisum never shadows those tools for everyone: whoever wants
# multisum's puts that folder ahead in PATH. MULTISUM_INSTALL_SYSTEM_NAMES
# puts them in bin/ instead; "cmake -D MULTISUM_INSTALL_SYSTEM_NAMES=ON -P
# cmake_install.cmake" makes the same choice at install time. Which name is
# which comes from the algorithm table (cmake/Commands.cmake).
include(GNUInstallDirs)

set(MULTISUM_SYSTEM_NAMES_DIR lib/multisum/bin)
# Their manual pages, links to multisum's, go where man-db looks for the
# pages of a directory in PATH that its configuration does not map: for
# DIR/bin it tries DIR/man first (then DIR/bin/man, DIR/share/man). With
# lib/multisum/bin ahead in PATH, "man sha256sum" then opens multisum's
# page, and the system's page otherwise.
set(MULTISUM_SYSTEM_MANUALS_DIR lib/multisum/man)

install(TARGETS multisum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The bash completion, made from the option table (a program of the build,
# tools/option_values.cpp, prints it), under the name multisum in the
# folder that bash-completion loads a command's completion from by the
# command's name; the install script links every command name to it.
set(MULTISUM_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
add_executable(option_values tools/option_values.cpp)
target_link_libraries(option_values PRIVATE multisum_core)
set(completion ${PROJECT_BINARY_DIR}/completion/multisum)
add_custom_command(OUTPUT ${completion}
  COMMAND ${CMAKE_COMMAND} -D OPTION_VALUES=$<TARGET_FILE:option_values>
          "-DCOMMANDS=${MULTISUM_COMMANDS}"
          -D TEMPLATE=${PROJECT_SOURCE_DIR}/packaging/bash-completion.in -D OUTPUT=${completion}
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeCompletion.cmake
  DEPENDS option_values ${PROJECT_SOURCE_DIR}/packaging/bash-completion.in
          ${PROJECT_SOURCE_DIR}/cmake/MakeCompletion.cmake
  VERBATIM)
add_custom_target(completion ALL DEPENDS ${completion})
install(FILES ${completion} DESTINATION ${MULTISUM_COMPLETIONS_DIR})

configure_file(cmake/InstallLinks.cmake.in ${PROJECT_BINARY_DIR}/InstallLinks.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/InstallLinks.cmake)

# Every command name with its tag and the folder below the prefix that an
# installation with the configured choice puts it in, "NAME TAG FOLDER" a
# line, for the tests of the installed tree and of the packages.
set(command_lines)
foreach(name tag IN ZIP_LISTS MULTISUM_COMMANDS MULTISUM_COMMAND_TAGS)
  set(folder ${CMAKE_INSTALL_BINDIR})
  if(name IN_LIST MULTISUM_SYSTEM_COMMANDS AND NOT MULTISUM_INSTALL_SYSTEM_NAMES)
    set(folder ${MULTISUM_SYSTEM_NAMES_DIR})
  endif()
  string(APPEND command_lines "${name} ${tag} ${folder}\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/commands.txt "${command_lines}")

# Compressed as the systems that the packages are for install manual pages
# and changelogs: gzip -9, with no name or time stamp that would make two
# builds of the same text differ. SOURCE is a file in the build tree;
# SOURCE.gz is made beside it.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(add_gzipped target source)
  get_filename_component(directory ${source} DIRECTORY)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND ${GZIP_PROGRAM} --best --no-name --keep --force ${source}
    WORKING_DIRECTORY ${directory}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${source}.gz)
endfunction()

# The manual page carries the project's version and its release date.
configure_file(man/multisum.1 ${PROJECT_BINARY_DIR}/man/multisum.1 @ONLY)
add_gzipped(manual ${PROJECT_BINARY_DIR}/man/multisum.1)
install(FILES ${PROJECT_BINARY_DIR}/man/multisum.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(${MULTISUM_CHANGELOG} ${PROJECT_BINARY_DIR}/doc/changelog COPYONLY)
add_gzipped(changelog ${PROJECT_BINARY_DIR}/doc/changelog)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(MULTISUM_FULLY_STATIC)
  include(cmake/Licenses.cmake)
endif()
