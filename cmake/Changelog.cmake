# The release history, debian/changelog, one entry per release in the
# format that Debian's tools read, newest first. Its first entry is the
# release that project(... VERSION ...) names: the configure step stops when
# the two disagree, so that a new version always comes with its entry. The
# date of that entry is the release date, MULTISUM_RELEASE_DATE (YYYY-MM-DD),
# which the manual page carries.
set(MULTISUM_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MULTISUM_CHANGELOG})

file(STRINGS ${MULTISUM_CHANGELOG} changelog_heads REGEX "^[a-z]" LIMIT_COUNT 1)
if(NOT changelog_heads MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "${MULTISUM_CHANGELOG}: the first line is no entry "
          "\"${PROJECT_NAME} (VERSION) DISTRIBUTION; urgency=...\": ${changelog_heads}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${MULTISUM_CHANGELOG}: the newest entry is for ${CMAKE_MATCH_1}, but the "
          "project's version is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} on top")
endif()

# The signature line that closes the first entry:
# " -- NAME <ADDRESS>  Tue, 15 Dec 2026 12:00:00 +0000".
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS ${MULTISUM_CHANGELOG} changelog_signatures REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_signatures MATCHES
   "^ -- .+>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${MULTISUM_CHANGELOG}: the first entry ends in no line "
          "\" -- NAME <ADDRESS>  Day, DD Mon YYYY HH:MM:SS +ZZZZ\": ${changelog_signatures}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "${MULTISUM_CHANGELOG}: no month ${CMAKE_MATCH_2} in ${changelog_signatures}")
endif()
math(EXPR month "${month} + 1")
foreach(part day month)
  string(LENGTH "${${part}}" length)
  if(length EQUAL 1)
    set(${part} 0${${part}})
  endif()
endforeach()
set(MULTISUM_RELEASE_DATE ${year}-${month}-${day})
