# Run by CPack after each generator has made its package (CPACK_PACKAGE_FILES,
# still in CPack's own folder) from the staged tree (CPACK_TEMPORARY_DIRECTORY).
#
# CPack's archive writer stores every hard link as a copy of its own, so the
# nine command names would become ten files. The staged tree itself holds
# real links, so each package is written again from it with tools that keep
# them: dpkg-deb for the Debian package, with the control data that CPack
# made; tar for the tarball.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The Debian package: the staged data beside CPack's control file and
# checksums. Installed-Size, which CPack sums over every copy, is measured
# again with each linked file counted once.
function(rewrite_debian_package package)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/hard-links")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/DEBIAN")
  file(GLOB staged_roots LIST_DIRECTORIES true "${staged}/*")
  foreach(root IN LISTS staged_roots)
    if(IS_DIRECTORY "${root}")
      run(cp -a "${root}" "${tree}/")
    endif()
  endforeach()
  execute_process(COMMAND du -s -k --apparent-size "${tree}"
                  OUTPUT_VARIABLE usage COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[0-9]+" kilobytes "${usage}")
  file(READ "${staged}/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kilobytes}" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  file(COPY "${staged}/md5sums" DESTINATION "${tree}/DEBIAN")
  file(REMOVE "${package}")
  run(dpkg-deb --root-owner-group --build "${tree}" "${package}")
  file(REMOVE_RECURSE "${tree}")
endfunction()

# The tarball: the staged folder, by its own name, owned by root.
function(rewrite_tarball package)
  get_filename_component(top "${staged}" NAME)
  file(REMOVE "${package}")
  run(tar --create --gzip --file "${package}" --sort=name --owner=0 --group=0 --numeric-owner
      --directory "${CPACK_TOPLEVEL_DIRECTORY}" "${top}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    rewrite_debian_package("${package}")
  elseif(package MATCHES "\\.tar\\.gz$")
    rewrite_tarball("${package}")
  else()
    message(FATAL_ERROR "no way to keep the hard links in ${package}")
  endif()
endforeach()
