# The static archives linked into the executable, and the Debian packages
# they come from: both the tarball's licence notes (cmake/Licenses.cmake)
# and the Debian package's Static-Built-Using field (cmake/Package.cmake)
# are made from them.

# The archives, into RESULT: those of the digest libraries that this build
# links (MULTISUM_LINKED_LIBRARY_FILES, cmake/Dependencies.cmake) and the
# compiler's own that it links statically: the C++ runtime and libgcc where
# the C++ runtime is linked in (src/CMakeLists.txt), and the C library too
# in a fully static build.
function(multisum_linked_archives result)
  set(archives ${MULTISUM_LINKED_LIBRARY_FILES})
  set(runtime)
  if(MULTISUM_FULLY_STATIC)
    set(runtime libstdc++.a libgcc.a libgcc_eh.a libc.a)
  elseif(MULTISUM_STATIC_DEPS OR MULTISUM_STATIC_CXX_RUNTIME)
    set(runtime libstdc++.a libgcc.a libgcc_eh.a)
  endif()
  foreach(archive IN LISTS runtime)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND archives ${path})
  endforeach()
  set(${result} ${archives} PARENT_SCOPE)
endfunction()

# The binary packages that own ARCHIVES, each once, into RESULT, as
# dpkg-query finds them (DPKG_QUERY_PROGRAM).
function(multisum_archive_packages archives result)
  set(packages)
  foreach(archive IN LISTS archives)
    file(REAL_PATH ${archive} archive)
    execute_process(COMMAND ${DPKG_QUERY_PROGRAM} --search ${archive}
                    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    list(APPEND packages ${owner})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${result} ${packages} PARENT_SCOPE)
endfunction()
