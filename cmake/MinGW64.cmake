# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The -posix compilers are
# the ones whose C++ library has std::thread (on winpthreads).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.cmake -DOBUK_WINDOWS_DEPS=...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OBUK_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OBUK_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OBUK_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${OBUK_MINGW_HOST}-windres)
set(CMAKE_AR ${OBUK_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${OBUK_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${OBUK_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
