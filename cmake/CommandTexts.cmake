# The texts that name or count the commands, made from the lists that
# cmake/Commands.cmake reads off the algorithm table, so that neither the
# manual page (man/multisum.1) nor the packages' description lists the
# commands or counts them itself. configure_file fills the manual's in
# where the page says @NAME@:
# - MULTISUM_MANUAL_NAMES: "multisum" and every command name, comma-separated
#   and continued over lines of at most 79 columns, for the NAME section;
# - MULTISUM_MANUAL_COMMAND_TABLE: a line per row, "\fBCOMMAND\fP", the
#   algorithm's name and its digest text's length, separated by tabs;
# - MULTISUM_COMMAND_COUNT_WORD, MULTISUM_SYSTEM_COMMAND_COUNT_WORD: how many
#   commands there are, and how many of them the system's tools carry, as a
#   word ("nine");
# - MULTISUM_MANUAL_OWN_COMMANDS, MULTISUM_MANUAL_SYSTEM_COMMANDS: those two
#   sets of names as a sentence's list of bold names ("a, b and c"), the
#   second followed by a comma;
# - MULTISUM_MANUAL_TAGS: every row's tag as such a list ending in "or"
#   instead ("MD5, SHA1 or SHA3-512"), followed by a full stop.
# For the packages (cmake/Package.cmake):
# - MULTISUM_ALGORITHM_NAMES_TEXT: the algorithms' names as a sentence
#   lists them, "MD5, SHA-1, ... and SHA3-512";
# - wrap_text(), which breaks a paragraph into lines.

# COUNT as the word that a sentence spells it with; larger counts as digits.
function(count_word count result)
  set(words zero one two three four five six seven eight nine ten eleven twelve thirteen
            fourteen fifteen sixteen seventeen eighteen nineteen twenty)
  list(LENGTH words known)
  if(count LESS known)
    list(GET words ${count} count)
  endif()
  set(${result} ${count} PARENT_SCOPE)
endfunction()

# The NAMES as roff lines of bold names, "a, b and c" (CONJUNCTION for
# "and"), the last followed by AFTER (empty for nothing); hyphens stay
# hyphens.
function(roff_name_list names after result)
  roff_name_list_joined("${names}" "${after}" and lines)
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

function(roff_name_list_joined names after conjunction result)
  list(LENGTH names count)
  set(lines)
  math(EXPR next_to_last "${count} - 1")
  set(index 0)
  foreach(name IN LISTS names)
    math(EXPR index "${index} + 1")
    if(index EQUAL count)
      if(count GREATER 1)
        list(APPEND lines "${conjunction}")
      endif()
      if(after STREQUAL "")
        list(APPEND lines ".B ${name}")
      else()
        list(APPEND lines ".BR ${name} ${after}")
      endif()
    elseif(index EQUAL next_to_last)
      list(APPEND lines ".B ${name}")
    else()
      list(APPEND lines ".BR ${name} ,")
    endif()
  endforeach()
  list(JOIN lines "\n" lines)
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# TEXT broken at spaces into lines of at most WIDTH characters (a longer
# word stands on a line of its own).
function(wrap_text text width result)
  # Semicolons stay text, not list separators.
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(wrapped "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if("${line}" STREQUAL "")
      set(line "${word}")
    elseif(length GREATER width)
      string(APPEND wrapped "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${result} "${wrapped}${line}" PARENT_SCOPE)
endfunction()

set(MULTISUM_MANUAL_NAMES multisum)
set(line_width 8)
foreach(name IN LISTS MULTISUM_COMMANDS)
  string(LENGTH "${name}" length)
  # ", NAME" and, should a line follow, its "," and " \".
  math(EXPR width "${line_width} + 2 + ${length}")
  math(EXPR continued_width "${width} + 3")
  if(continued_width GREATER 79)
    string(APPEND MULTISUM_MANUAL_NAMES ", \\\n${name}")
    set(line_width ${length})
  else()
    string(APPEND MULTISUM_MANUAL_NAMES ", ${name}")
    set(line_width ${width})
  endif()
endforeach()

set(table_lines)
foreach(command name length IN ZIP_LISTS MULTISUM_COMMANDS MULTISUM_COMMAND_NAMES
        MULTISUM_COMMAND_LENGTHS)
  math(EXPR digits "${length} * 2")
  list(APPEND table_lines "\\fB${command}\\fP\t${name}\t${digits} hex digits")
endforeach()
list(JOIN table_lines "\n" MULTISUM_MANUAL_COMMAND_TABLE)

list(LENGTH MULTISUM_COMMANDS command_count)
count_word(${command_count} MULTISUM_COMMAND_COUNT_WORD)
list(LENGTH MULTISUM_SYSTEM_COMMANDS system_command_count)
count_word(${system_command_count} MULTISUM_SYSTEM_COMMAND_COUNT_WORD)
roff_name_list("${MULTISUM_OWN_COMMANDS}" "" MULTISUM_MANUAL_OWN_COMMANDS)
roff_name_list("${MULTISUM_SYSTEM_COMMANDS}" "," MULTISUM_MANUAL_SYSTEM_COMMANDS)
string(REPLACE "-" "\\-" roff_tags "${MULTISUM_COMMAND_TAGS}")
roff_name_list_joined("${roff_tags}" "." or MULTISUM_MANUAL_TAGS)

list(POP_BACK MULTISUM_COMMAND_NAMES last_name)
list(JOIN MULTISUM_COMMAND_NAMES ", " MULTISUM_ALGORITHM_NAMES_TEXT)
if(MULTISUM_COMMAND_NAMES)
  string(APPEND MULTISUM_ALGORITHM_NAMES_TEXT " and ")
endif()
string(APPEND MULTISUM_ALGORITHM_NAMES_TEXT ${last_name})
list(APPEND MULTISUM_COMMAND_NAMES ${last_name})
