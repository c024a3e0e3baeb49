# The hardening that Debian's dpkg-buildflags gives a package built with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, for every target of the project:
# - a position-independent executable (-fPIE, -pie), so that its addresses
#   are randomised like those of the libraries;
# - the strong stack protector, and stack-clash protection and control-flow
#   protection where the compiler takes them;
# - fortified library calls (-D_FORTIFY_SOURCE=2), which need the
#   optimiser, so only in optimised builds;
# - full RELRO: relocations read-only once resolved, all at start-up
#   (-z relro -z now);
# - format strings checked (-Wformat -Werror=format-security).
# .ci/test_packages checks the packaged executable with hardening-check.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "MULTISUM_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
