# The Windows build (cross-compiled with cmake/MinGW64.cmake): the same libraries over
# static builds of SDL2, libpng and libxmp made by scripts/windows-deps.sh, and the
# static zlib of MinGW-w64. Every program is linked statically, so that it imports only
# Windows' own DLLs and runs wherever its zip is unpacked.
#
#   OBUK_WINDOWS_DEPS  the folder scripts/windows-deps.sh filled

set(OBUK_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Static MinGW-w64 builds of SDL2, libpng and libxmp")
set(OBUK_MAKEDATA "" CACHE FILEPATH "A native obuk-makedata for the data (else obuk-makedata.exe runs under Wine)")
foreach(lib SDL2 png xmp)
  if(NOT EXISTS "${OBUK_WINDOWS_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "${OBUK_WINDOWS_DEPS}/lib/lib${lib}.a is missing: run scripts/windows-deps.sh ${OBUK_WINDOWS_DEPS}")
  endif()
endforeach()
# find_package(ZLIB) would pick the import library libz.dll.a: the static one by name.
find_library(OBUK_STATIC_ZLIB NAMES libz.a REQUIRED)
find_path(OBUK_ZLIB_INCLUDE zlib.h REQUIRED)

# Wide-character Windows calls, and no min/max macros over std::min and std::max.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# The C++ and C runtimes and winpthreads inside each program; the release's programs
# without their debugging symbols (the zip would be five times its size).
add_link_options(-static -static-libgcc -static-libstdc++ $<$<NOT:$<CONFIG:Debug>>:-s>)

# Imported as static libraries, so that each comes after everything that needs it.
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION "${OBUK_STATIC_ZLIB}")
target_include_directories(ZLIB::ZLIB INTERFACE "${OBUK_ZLIB_INCLUDE}")
# libpng.pc names zlib only among its private libraries: linked here by hand.
add_library(PkgConfig::PNG STATIC IMPORTED)
set_target_properties(PkgConfig::PNG PROPERTIES IMPORTED_LOCATION "${OBUK_WINDOWS_DEPS}/lib/libpng.a")
target_include_directories(PkgConfig::PNG INTERFACE "${OBUK_WINDOWS_DEPS}/include")
target_link_libraries(PkgConfig::PNG INTERFACE ZLIB::ZLIB)
# A static libxmp's header declares its functions as DLL imports unless told otherwise;
# its .pc does not say so.
add_library(PkgConfig::XMP STATIC IMPORTED)
set_target_properties(PkgConfig::XMP PROPERTIES IMPORTED_LOCATION "${OBUK_WINDOWS_DEPS}/lib/libxmp.a")
target_include_directories(PkgConfig::XMP INTERFACE "${OBUK_WINDOWS_DEPS}/include")
target_compile_definitions(PkgConfig::XMP INTERFACE BUILDING_STATIC)
# SDL2 with SDL2main, whose WinMain calls the program's main with UTF-8 arguments, and
# the system libraries its static build needs (sdl2.pc's Libs.private).
add_library(PkgConfig::SDL2 STATIC IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES IMPORTED_LOCATION "${OBUK_WINDOWS_DEPS}/lib/libSDL2.a")
target_include_directories(PkgConfig::SDL2 INTERFACE "${OBUK_WINDOWS_DEPS}/include/SDL2")
target_compile_definitions(PkgConfig::SDL2 INTERFACE _REENTRANT)
target_link_libraries(PkgConfig::SDL2 INTERFACE m dinput8 dxguid dxerr8 user32 gdi32 winmm imm32 ole32 oleaut32
  shell32 setupapi version uuid)
find_package(Threads REQUIRED)

# Test programs run under Wine, in a prefix inside the build folder, so that nothing
# depends on the user's ~/.wine.
set(OBUK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine-run.sh;${OBUK_WINE_PREFIX}")

# build-windows/obuk-VERSION-win64.zip: the three programs, the data and README.txt
# (CRLF) in one folder of that name.
function(obuk_windows_zip)
  set(name "obuk-${PROJECT_VERSION}-win64")
  set(release "${CMAKE_BINARY_DIR}/release")
  set(stage "${release}/${name}")
  file(MAKE_DIRECTORY "${release}")
  set(zip "${CMAKE_BINARY_DIR}/${name}.zip")
  configure_file("${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README.txt.in" "${CMAKE_BINARY_DIR}/README.txt"
                 @ONLY NEWLINE_STYLE CRLF)
  set(data obuk.dat tsss.xm gosub2.xm greet.xm)
  set(copies)
  foreach(file ${data})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${OBUK_DATA_DIR}/${file}" "${stage}/")
  endforeach()
  add_custom_command(
    OUTPUT "${zip}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${stage}" "${zip}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${stage}"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:obuk> $<TARGET_FILE:obuk-capture> $<TARGET_FILE:obuk-makedata>
            "${CMAKE_BINARY_DIR}/README.txt" "${stage}/"
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "${name}"
    WORKING_DIRECTORY "${release}"
    DEPENDS obuk obuk-capture obuk-makedata obuk_data "${CMAKE_BINARY_DIR}/README.txt"
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  add_custom_target(obuk_zip ALL DEPENDS "${zip}")
endfunction()
