# Makes the bash completion (packaging/bash-completion.in) from the option
# table, as tools/option_values.cpp prints it: every option name with the
# kind of its value, "NAME KIND" a line. Run by the build as
#   cmake -D OPTION_VALUES=EXECUTABLE -D COMMANDS=NAME;... -D TEMPLATE=IN
#         -D OUTPUT=FILE -P MakeCompletion.cmake
# An option's value completes as its kind says: file names for "file",
# directory names for "directory", a command name for "command", nothing
# for the other kinds.
execute_process(COMMAND ${OPTION_VALUES} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" rows "${table}")
set(names)
foreach(kind none file directory command value)
  set(${kind}_options)
endforeach()
foreach(row IN LISTS rows)
  if(row STREQUAL "")
    continue()
  endif()
  if(NOT row MATCHES "^([A-Za-z0-9-]+) ([a-z]+)$")
    message(FATAL_ERROR "${OPTION_VALUES} printed a row of no option: ${row}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(kind ${CMAKE_MATCH_2})
  list(APPEND names ${name})
  if(NOT kind MATCHES "^(none|file|directory|command)$")
    set(kind value)
  endif()
  list(APPEND ${kind}_options -${name})
endforeach()
if(NOT names)
  message(FATAL_ERROR "${OPTION_VALUES} printed no option")
endif()

list(JOIN names " " MULTISUM_OPTION_NAMES)
list(JOIN COMMANDS " " MULTISUM_COMMANDS)
# The case patterns of the options of each kind; one that matches nothing
# stands in for an empty list.
foreach(kind file directory command value)
  if(NOT ${kind}_options)
    set(${kind}_options "''")
  endif()
  string(TOUPPER ${kind} upper)
  list(JOIN ${kind}_options "|" MULTISUM_${upper}_OPTIONS)
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
