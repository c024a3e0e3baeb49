# Makes the bash completion (packaging/bash-completion.in) from the usage
# text that the built executable prints for -help, which the option table
# writes: every option it lists, "-name" or "-name VALUE" a line, and -help
# itself. Run by the build as
#   cmake -D MULTISUM=EXECUTABLE -D COMMANDS=NAME;... -D TEMPLATE=IN
#         -D OUTPUT=FILE -P MakeCompletion.cmake
# Options whose value is a directory (-install) complete directory names;
# the other options with a value complete nothing.
execute_process(COMMAND ${MULTISUM} -help
                OUTPUT_VARIABLE usage ERROR_VARIABLE usage COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" usage_lines "${usage}")
set(options -help)
set(value_options)
set(directory_options)
foreach(line IN LISTS usage_lines)
  if(NOT line MATCHES "^  (-[A-Za-z0-9-]+)( [^ ]+)?$")
    continue()
  endif()
  list(APPEND options ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_2)
    if(CMAKE_MATCH_1 STREQUAL "-install")
      list(APPEND directory_options ${CMAKE_MATCH_1})
    else()
      list(APPEND value_options ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
if(options STREQUAL "-help")
  message(FATAL_ERROR "${MULTISUM} -help listed no option:\n${usage}")
endif()

list(JOIN options " " MULTISUM_OPTIONS)
list(JOIN COMMANDS " " MULTISUM_COMMANDS)
# A case pattern that matches nothing stands in for an empty list.
foreach(list value_options directory_options)
  if(NOT ${list})
    set(${list} "''")
  endif()
endforeach()
list(JOIN value_options "|" MULTISUM_VALUE_OPTIONS)
list(JOIN directory_options "|" MULTISUM_DIRECTORY_OPTIONS)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
