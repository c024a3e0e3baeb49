# MULTISUM_COMMANDS: the nine command names, in table order, read off the
# one table of algorithms so that the build never lists them itself.
set(MULTISUM_ALGORITHM_TABLE ${PROJECT_SOURCE_DIR}/src/digest/algorithms.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MULTISUM_ALGORITHM_TABLE})

file(STRINGS ${MULTISUM_ALGORITHM_TABLE} algorithm_rows REGEX "^MULTISUM_ALGORITHM\\(")
set(MULTISUM_COMMANDS)
foreach(row IN LISTS algorithm_rows)
  string(REGEX REPLACE "^MULTISUM_ALGORITHM\\(\"([^\"]+)\".*" "\\1" name "${row}")
  list(APPEND MULTISUM_COMMANDS ${name})
endforeach()
list(LENGTH MULTISUM_COMMANDS command_count)
if(NOT command_count EQUAL 9)
  message(FATAL_ERROR "expected nine commands in ${MULTISUM_ALGORITHM_TABLE}, read ${command_count}")
endif()
