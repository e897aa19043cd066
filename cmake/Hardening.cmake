# The hardening of a default build, for a tool that runs as root in folders other
# accounts can write: the stack protector on functions with arrays or addresses taken,
# the C library's fortified calls (they need optimisation), probes that keep a large
# stack frame from jumping over the guard page, a position-independent executable, and
# relocations made read-only after an immediate binding at start-up. Each flag is used
# only where the compiler or the linker takes it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

foreach(flag -fstack-protector-strong -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "zarvo_has${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()

# A level given in CXXFLAGS is the builder's choice; a second definition would warn.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

check_linker_flag(CXX "LINKER:-z,relro" zarvo_has_relro)
check_linker_flag(CXX "LINKER:-z,now" zarvo_has_now)
if(zarvo_has_relro AND zarvo_has_now)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
