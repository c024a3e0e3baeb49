# The two release packages that "cpack" (the package preset's last step)
# makes from the installed tree of cmake/Install.cmake:
# - multisum_X.Y.Z_ARCH.deb for Debian-like systems, installing under /usr;
# - multisum-X.Y.Z-linux-PROCESSOR.tar.gz, the same tree under one folder,
#   to unpack anywhere.
# Both are meant for the package preset's fully static executable.
set(CPACK_GENERATOR DEB TGZ)
string(TOLOWER ${CMAKE_SYSTEM_NAME} system_name)
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${system_name}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_CONTACT "multisum maintainers <maintainers@multisum.example.org>")
set(CPACK_PACKAGE_DESCRIPTION "\
multisum is one small executable that answers to nine command names, one
per digest algorithm: MD5, SHA-1, SHA-256, SHA-384, SHA-512 and the four
SHA-3 digests. It expands file-name patterns itself and prints one line per
file, or the digest of standard input.
The SHA-3 names are installed in /usr/bin. The names that the system's own
tools carry go to /usr/lib/multisum/bin, for those who put it ahead in PATH.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are computed from the executable by dpkg-shlibdeps, never
# written by hand; a fully static executable has none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# CPack writes each hard link into its archives as a copy of its own; this
# writes both packages again with the links kept.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageHardLinks.cmake)

include(CPack)
