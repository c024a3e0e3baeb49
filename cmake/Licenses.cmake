# What the fully static executable's tarball carries besides multisum's own
# licence: it holds parts of every library linked into it, so it carries
# each one's licence text and says where its source is, so that a user can
# rebuild the libraries and relink.
#
# The linked archives are the ones this build found (the digest libraries)
# and the compiler's own (the C and C++ runtime). Each belongs to a package
# of the build system: its copyright file, which holds the library's
# licences, goes to licenses/PACKAGE.copyright; the common texts of the
# licences named in debian/copyright go beside them; the note SOURCES
# names the packages' sources, versions and homepages. Needs dpkg and
# Debian's common licences, as the tarball preset does.
set(licences_dir ${PROJECT_BINARY_DIR}/doc/licenses)
set(common_licences /usr/share/common-licenses)

include(${CMAKE_CURRENT_LIST_DIR}/LinkedArchives.cmake)
multisum_linked_archives(linked_archives)

find_program(DPKG_QUERY_PROGRAM dpkg-query)
if(NOT DPKG_QUERY_PROGRAM OR NOT EXISTS ${common_licences})
  message(FATAL_ERROR "The fully static build packs the licences of the libraries it links, "
          "which it finds through dpkg-query and ${common_licences}: use a Debian-like system")
endif()

multisum_archive_packages("${linked_archives}" packages)

set(MULTISUM_LINKED_SOURCES)
foreach(package IN LISTS packages)
  execute_process(COMMAND ${DPKG_QUERY_PROGRAM} --show
                  "--showformat=\${source:Package} \${source:Version} \${Homepage}" ${package}
                  OUTPUT_VARIABLE fields OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE " " ";" fields "${fields}")
  list(GET fields 0 source)
  list(GET fields 1 version)
  set(homepage "")
  list(LENGTH fields count)
  if(count GREATER 2)
    list(GET fields 2 homepage)
    set(homepage ", upstream ${homepage}")
  endif()
  string(APPEND MULTISUM_LINKED_SOURCES
         "  ${package}: Debian source package ${source} ${version}${homepage}\n"
         "    (\"apt-get source ${source}=${version}\"); its licences: licenses/${package}.copyright\n")
  configure_file(/usr/share/doc/${package}/copyright ${licences_dir}/${package}.copyright COPYONLY)
endforeach()

foreach(licence Apache-2.0 LGPL-2.1 GPL-3)
  configure_file(${common_licences}/${licence} ${licences_dir}/${licence} COPYONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/doc/LICENSE COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/SOURCES.in ${PROJECT_BINARY_DIR}/doc/SOURCES @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/doc/LICENSE ${PROJECT_BINARY_DIR}/doc/SOURCES
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${licences_dir} DESTINATION ${CMAKE_INSTALL_DOCDIR})
