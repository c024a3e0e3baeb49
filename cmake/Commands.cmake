# The command names, in table order, read off the one table of algorithms
# (src/digest/algorithms.def) so that the build never lists them or counts
# them itself:
# - MULTISUM_COMMANDS: every name;
# - MULTISUM_SYSTEM_COMMANDS: the names that the system's own tools carry
#   too, which an installation must not shadow unless asked to;
# - MULTISUM_OWN_COMMANDS: the others, multisum's own;
# - MULTISUM_COMMAND_TAGS and MULTISUM_COMMAND_NAMES: each row's tag and its
#   name as the documents write it, in the same order;
# - MULTISUM_TABLE_LINKED_LIBRARIES and MULTISUM_TABLE_LOADED_LIBRARIES: the
#   libraries (pkg-config names) that the rows' engines run where the
#   libraries are linked in and where they are loaded, each once, for
#   cmake/Dependencies.cmake.
# From them, cmake/CommandTexts.cmake makes the manual page's pieces that
# name the commands.
# The rows follow the grammar written at the top of the table; a line that is
# neither blank, a comment nor such a row stops the configure step.
set(MULTISUM_ALGORITHM_TABLE ${PROJECT_SOURCE_DIR}/src/digest/algorithms.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MULTISUM_ALGORITHM_TABLE})

set(name_pattern "[A-Za-z0-9_-]+")
set(row_pattern "^MULTISUM_ALGORITHM\\(\"(${name_pattern})\", *\"(${name_pattern})\", *")
string(APPEND row_pattern "\"(${name_pattern})?\", *\"(${name_pattern})\", *")
string(APPEND row_pattern "[A-Za-z_][A-Za-z0-9_]*, *[A-Za-z_][A-Za-z0-9_]*, *")
string(APPEND row_pattern "([0-9]+), *(true|false), *")
string(APPEND row_pattern "\"(${name_pattern})?\", *\"(${name_pattern})?\", *")
string(APPEND row_pattern "(kPlainLines|kLengthOption|kTaggedLines)\\)$")

file(STRINGS ${MULTISUM_ALGORITHM_TABLE} table_lines)
set(MULTISUM_COMMANDS)
set(MULTISUM_OWN_COMMANDS)
set(MULTISUM_SYSTEM_COMMANDS)
set(MULTISUM_COMMAND_TAGS)
set(MULTISUM_COMMAND_NAMES)
set(MULTISUM_COMMAND_LENGTHS)
set(MULTISUM_TABLE_LINKED_LIBRARIES)
set(MULTISUM_TABLE_LOADED_LIBRARIES)
foreach(line IN LISTS table_lines)
  if(line STREQUAL "" OR line MATCHES "^//")
    continue()
  endif()
  if(NOT line MATCHES "${row_pattern}")
    message(FATAL_ERROR "${MULTISUM_ALGORITHM_TABLE}: this line is neither blank, a comment "
            "nor a row MULTISUM_ALGORITHM(\"COMMAND\", \"TAG\", \"OTHER_TAG\", \"NAME\", "
            "LINKED_ENGINE, LOADED_ENGINE, LENGTH, true|false, \"LINKED_LIBRARY\", "
            "\"LOADED_LIBRARY\", kPlainLines|kLengthOption|kTaggedLines):\n"
            "${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  if(name IN_LIST MULTISUM_COMMANDS)
    message(FATAL_ERROR "${MULTISUM_ALGORITHM_TABLE}: the command ${name} has two rows")
  endif()
  list(APPEND MULTISUM_COMMANDS ${name})
  list(APPEND MULTISUM_COMMAND_TAGS ${CMAKE_MATCH_2})
  list(APPEND MULTISUM_COMMAND_NAMES ${CMAKE_MATCH_4})
  list(APPEND MULTISUM_COMMAND_LENGTHS ${CMAKE_MATCH_5})
  list(APPEND MULTISUM_TABLE_LINKED_LIBRARIES ${CMAKE_MATCH_7})
  list(APPEND MULTISUM_TABLE_LOADED_LIBRARIES ${CMAKE_MATCH_8})
  if(CMAKE_MATCH_6 STREQUAL "true")
    list(APPEND MULTISUM_SYSTEM_COMMANDS ${name})
  else()
    list(APPEND MULTISUM_OWN_COMMANDS ${name})
  endif()
endforeach()
if(NOT MULTISUM_COMMANDS)
  message(FATAL_ERROR "${MULTISUM_ALGORITHM_TABLE}: no MULTISUM_ALGORITHM row")
endif()

list(REMOVE_DUPLICATES MULTISUM_TABLE_LINKED_LIBRARIES)
list(REMOVE_DUPLICATES MULTISUM_TABLE_LOADED_LIBRARIES)

include(${CMAKE_CURRENT_LIST_DIR}/CommandTexts.cmake)
