# Adds the compile and link flags that a Debian package build uses, as
# `dpkg-buildflags` gives them with every hardening feature on: stack protector,
# fortified C library calls, read-only relocations and immediate binding. PIE comes
# from CMAKE_POSITION_INDEPENDENT_CODE. CMake reads CXXFLAGS and LDFLAGS but not
# CPPFLAGS, so the preprocessor flags are merged into the compile flags here.

find_program(ZARVO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ZARVO_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "ZARVO_DEBIAN_FLAGS needs dpkg-buildflags: apt-get install dpkg-dev")
endif()

function(zarvo_dpkg_buildflags name result)
  # Run in the source folder, so that -ffile-prefix-map maps it to "." and no path of
  # the build machine ends up in the program.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${ZARVO_DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${result} "${flags}" PARENT_SCOPE)
endfunction()

zarvo_dpkg_buildflags(CPPFLAGS zarvo_cppflags)
zarvo_dpkg_buildflags(CXXFLAGS zarvo_cxxflags)
zarvo_dpkg_buildflags(LDFLAGS zarvo_ldflags)
# Level 2, dpkg's own on Debian 12, guards the calls whose buffer sizes are known when
# compiling; level 3 also those known only at run time, for a program where level 2
# leaves no call guarded.
set(ZARVO_FORTIFY_LEVEL "" CACHE STRING "_FORTIFY_SOURCE level instead of dpkg-buildflags' own")
if(ZARVO_FORTIFY_LEVEL)
  string(REGEX REPLACE "_FORTIFY_SOURCE=[0-9]+" "_FORTIFY_SOURCE=${ZARVO_FORTIFY_LEVEL}"
         zarvo_cppflags "${zarvo_cppflags}")
endif()
message(STATUS "Debian build flags: ${zarvo_cppflags} ${zarvo_cxxflags} ${zarvo_ldflags}")

# First in the command line, so that the build type's optimisation level still wins.
string(APPEND CMAKE_CXX_FLAGS " ${zarvo_cppflags} ${zarvo_cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${zarvo_ldflags}")
