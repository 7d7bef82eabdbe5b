# The show in a web browser: the same libraries compiled to WebAssembly with Emscripten,
# in two modules beside the page and the data in ${CMAKE_BINARY_DIR}/site: the show in
# real time on the web backend (obuk.js + obuk.wasm), and obuk-capture on the virtual
# backend (obuk-capture.js + obuk-capture.wasm), which the page's test mode runs in a
# worker. Both are compiled from the very sources of the native programs.
#
# Configure with `emcmake cmake` and two settings (the Makefile's `web` target does):
#   OBUK_WEB_DEPS  the folder scripts/web-deps.sh filled with zlib, libpng and libxmp
#   OBUK_MAKEDATA  the native obuk-makedata, which writes the four data files

set(OBUK_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "WebAssembly builds of zlib, libpng and libxmp")
set(OBUK_MAKEDATA "" CACHE FILEPATH "The native obuk-makedata program")
foreach(lib z png xmp)
  if(NOT EXISTS "${OBUK_WEB_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "${OBUK_WEB_DEPS}/lib/lib${lib}.a is missing: run scripts/web-deps.sh ${OBUK_WEB_DEPS}")
  endif()
endforeach()
if(NOT EXISTS "${OBUK_MAKEDATA}")
  message(FATAL_ERROR "OBUK_MAKEDATA must name the native obuk-makedata program")
endif()

# WebAssembly SIMD, with the SSE2 intrinsics of the effects translated to it; the
# features every browser with SIMD has too: one instruction for a copy or a fill of
# memory, float-to-integer conversions without a range test around each, sign
# extension. The whole program is optimised at link time, across the libraries, which
# the loops of the effects gain from (about a tenth of the time).
add_compile_options(-msimd128 -msse2 -mbulk-memory -mnontrapping-fptoint -msign-ext -flto)
add_link_options(-flto)
# A browser's engine first runs a function unoptimised and swaps in its optimised code
# only when the function is called again; a loop entered once (a part's frame loop) runs
# unoptimised to its end. Binaryen's optimiser would inline every function that has a
# single caller however large, a part's frame function into that loop: only small ones.
add_link_options("-sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=100")

# The libraries under the names the native build finds them by.
add_library(ZLIB::ZLIB INTERFACE IMPORTED)
target_include_directories(ZLIB::ZLIB INTERFACE "${OBUK_WEB_DEPS}/include")
target_link_libraries(ZLIB::ZLIB INTERFACE "${OBUK_WEB_DEPS}/lib/libz.a")
add_library(PkgConfig::PNG INTERFACE IMPORTED)
target_link_libraries(PkgConfig::PNG INTERFACE "${OBUK_WEB_DEPS}/lib/libpng.a" ZLIB::ZLIB)
add_library(PkgConfig::XMP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::XMP INTERFACE "${OBUK_WEB_DEPS}/lib/libxmp.a" ZLIB::ZLIB)
add_library(Threads::Threads INTERFACE IMPORTED)

function(obuk_web_site)
  set(site "${CMAKE_BINARY_DIR}/site")
  set(web_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web")

  file(GLOB web_sources CONFIGURE_DEPENDS ${web_dir}/*.cpp)
  add_executable(obuk ${web_sources})
  target_link_libraries(obuk PRIVATE obuk_show obuk_platform_common)
  set_target_properties(obuk PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${site}" LINK_DEPENDS "${web_dir}/library_obuk.js")
  target_link_options(obuk PRIVATE
    --js-library "${web_dir}/library_obuk.js"
    # The show's loops block: the present, the retrace wait and the key read sleep through
    # Asyncify.
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    "SHELL:-sASYNCIFY_IMPORTS=['obuk_wait_frame']"
    -sMODULARIZE=1 -sEXPORT_NAME=createObuk -sENVIRONMENT=web
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
    "SHELL:-sEXPORTED_RUNTIME_METHODS=['FS','MEMFS','callMain']"
    "SHELL:-sEXPORTED_FUNCTIONS=['_main','_obuk_key','_obuk_audio_pump']")

  # The capture program as it is built natively. It runs in a worker, flat out: nothing
  # there waits for the page, so it needs no Asyncify, and the page stays free meanwhile.
  obuk_library(obuk_platform_virtual src/platform/virtual)
  target_link_libraries(obuk_platform_virtual PUBLIC obuk_platform_common)
  file(GLOB capture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/capture/*.cpp)
  list(FILTER capture_sources EXCLUDE REGEX "${OBUK_NOT_THIS_SYSTEM}\\.cpp$")
  add_executable(obuk-capture ${capture_sources})
  target_include_directories(obuk-capture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/capture)
  target_link_libraries(obuk-capture PRIVATE obuk_show obuk_platform_virtual obuk_platform_common PkgConfig::PNG)
  set_target_properties(obuk-capture PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${site}")
  target_link_options(obuk-capture PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=createObukCapture -sENVIRONMENT=worker
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
    "SHELL:-sEXPORTED_RUNTIME_METHODS=['FS','MEMFS','callMain']"
    "SHELL:-sEXPORTED_FUNCTIONS=['_main']")

  # The paths only WebAssembly takes, each against its reference or worked-out values:
  # the native tests run them under Node.js (tests/web): the lit water's shading, the
  # water's ripple step and the title's picture through it, the rotozoomer's texel
  # reads, and the decode of every frame for the page.
  foreach(check litwater_shading_check pixel_decode_check ripple_water_check roto_layer_check)
    add_executable(${check} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/${check}.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/WaterSupport.cpp)
    target_include_directories(${check} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${check} PRIVATE obuk_show obuk_platform_virtual obuk_platform_common)
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/checks")
    target_link_options(${check} PRIVATE -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0
      -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
  endforeach()

  # The page, and the data written by the native data builder.
  file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*)
  set(page_outputs)
  foreach(file ${page_files})
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT "${site}/${name}" COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${site}/${name}"
                       DEPENDS "${file}")
    list(APPEND page_outputs "${site}/${name}")
  endforeach()
  set(data_files "${site}/obuk.dat" "${site}/tsss.xm" "${site}/gosub2.xm" "${site}/greet.xm")
  add_custom_command(
    OUTPUT ${data_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${site}"
    COMMAND "${OBUK_MAKEDATA}" "${site}"
    DEPENDS "${OBUK_MAKEDATA}"
    COMMENT "Writing the show's data into ${site}")
  # The application icon, for the page and its web app manifest.
  set(icon_files)
  foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND icon_files "icons/${size}x${size}/apps/obuk.png")
  endforeach()
  list(TRANSFORM icon_files PREPEND "${site}/" OUTPUT_VARIABLE icon_outputs)
  add_custom_command(
    OUTPUT ${icon_outputs}
    COMMAND "${OBUK_MAKEDATA}" --icons "${site}/icons"
    DEPENDS "${OBUK_MAKEDATA}"
    COMMENT "Writing the icons into ${site}/icons")
  # What the offline copy keeps, named by a hash of it all (cmake/WebBuildStamp.cmake):
  # everything the show needs at once, and the test mode's module once a page uses it
  # (most visitors never do, and it would double the first download).
  set(offline_files)
  foreach(file ${page_outputs} ${data_files} ${icon_outputs})
    file(RELATIVE_PATH name "${site}" "${file}")
    if(NOT name STREQUAL "obuk-sw.js")
      list(APPEND offline_files "${name}")
    endif()
  endforeach()
  list(APPEND offline_files obuk.js obuk.wasm)
  list(JOIN offline_files "," offline_list)
  add_custom_command(
    OUTPUT "${site}/obuk-build.js"
    COMMAND ${CMAKE_COMMAND} "-DSITE=${site}" "-DFILES=${offline_list}" "-DON_DEMAND=obuk-capture.js,obuk-capture.wasm"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/WebBuildStamp.cmake"
    DEPENDS obuk obuk-capture ${page_outputs} ${data_files} ${icon_outputs} "${CMAKE_CURRENT_SOURCE_DIR}/cmake/WebBuildStamp.cmake"
    COMMENT "Stamping the build for the offline copy" VERBATIM)
  add_custom_target(obuk_site ALL DEPENDS ${page_outputs} ${data_files} ${icon_outputs} "${site}/obuk-build.js")
endfunction()
