# MULTISUM_COMMANDS: the nine command names, in table order, read off the
# one table of algorithms so that the build never lists them itself.
#
# They fall in two lists by algorithm. The SHA-3 commands' names are
# multisum's own (MULTISUM_OWN_COMMANDS); the others' names are those of
# tools that the system itself carries (MULTISUM_SYSTEM_COMMANDS), which an
# installation must not shadow unless asked to.
set(MULTISUM_ALGORITHM_TABLE ${PROJECT_SOURCE_DIR}/src/digest/algorithms.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MULTISUM_ALGORITHM_TABLE})

file(STRINGS ${MULTISUM_ALGORITHM_TABLE} algorithm_rows REGEX "^MULTISUM_ALGORITHM\\(")
set(MULTISUM_COMMANDS)
set(MULTISUM_OWN_COMMANDS)
set(MULTISUM_SYSTEM_COMMANDS)
foreach(row IN LISTS algorithm_rows)
  if(NOT row MATCHES "^MULTISUM_ALGORITHM\\(\"([^\"]+)\", *\"([^\"]+)\"")
    message(FATAL_ERROR "no command name and tag in this row of ${MULTISUM_ALGORITHM_TABLE}: ${row}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(tag ${CMAKE_MATCH_2})
  list(APPEND MULTISUM_COMMANDS ${name})
  if(tag MATCHES "^SHA3-")
    list(APPEND MULTISUM_OWN_COMMANDS ${name})
  else()
    list(APPEND MULTISUM_SYSTEM_COMMANDS ${name})
  endif()
endforeach()
list(LENGTH MULTISUM_COMMANDS command_count)
if(NOT command_count EQUAL 9)
  message(FATAL_ERROR "expected nine commands in ${MULTISUM_ALGORITHM_TABLE}, read ${command_count}")
endif()
