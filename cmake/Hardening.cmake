# Hardening of the optimised builds: the flags Debian's dpkg-buildflags gives its packages
# (with hardening=+all), so that a program built here is made as the packaged one is.
# Debug builds are left plain (the sanitizer build is one, and _FORTIFY_SOURCE needs
# optimisation), as are the fuzz and browser builds, whose toolchains bring their own.
#
# - checked string and memory calls (_FORTIFY_SOURCE), stack canaries in every function
#   with an array or an address taken (-fstack-protector-strong), and format strings that
#   cannot come from data (-Werror=format-security); on x86 also a probed stack, so that
#   a large frame cannot jump over the guard page (Debian's newer releases add it too).
#   Marked branch targets (-fcf-protection) are left out: Debian 12's C start files carry
#   no such marks, so a program linked with them never gets the protection anyway;
# - position-independent programs, so that they load at a random address;
# - relocation tables read-only once loaded, with every symbol bound at start (RELRO with
#   immediate binding). These are ELF linker options: a Windows (PE) program has no such
#   tables, so a MinGW build leaves them out.
if(NOT OBUK_SANITIZE AND NOT OBUK_FUZZ AND NOT EMSCRIPTEN)
  set(OBUK_OPTIMISED "$<NOT:$<CONFIG:Debug>>")
  add_compile_options($<${OBUK_OPTIMISED}:-Wformat> $<${OBUK_OPTIMISED}:-Werror=format-security>)
  # MinGW-w64 would need its libssp for the checked calls and the canaries, which the
  # statically linked Windows programs leave out.
  if(NOT MINGW)
    add_compile_definitions($<${OBUK_OPTIMISED}:_FORTIFY_SOURCE=2>)
    add_compile_options($<${OBUK_OPTIMISED}:-fstack-protector-strong>)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
      add_compile_options($<${OBUK_OPTIMISED}:-fstack-clash-protection>)
    endif()
  endif()
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  if(NOT MINGW)
    add_link_options($<${OBUK_OPTIMISED}:LINKER:-z,relro> $<${OBUK_OPTIMISED}:LINKER:-z,now>)
  endif()
endif()

# The same bytes from any checkout: the optimised builds write the source and build
# folders' paths into no program (debug information, assertion texts), so that two
# clones in different folders give the same programs, with the same GNU build ids.
# dpkg-buildflags maps the source folder too, but not when its path holds a space.
if(NOT EMSCRIPTEN)
  file(RELATIVE_PATH OBUK_BUILD_IN_SOURCE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  if(OBUK_BUILD_IN_SOURCE MATCHES "^\\.\\.")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>)
  endif()
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>)
endif()
