# The Windows programs under Wine against the native build (OBUK_NATIVE_BUILD): the
# whole show's capture, the data builder, the zip, the video through a stand-in encoder
# and the show's window in a virtual X server. The Makefile's `windows-test` runs them.
set(OBUK_NATIVE_BUILD "" CACHE PATH "The native build the Windows programs are compared with")
add_executable(obuk-stand-in-encoder ${CMAKE_CURRENT_SOURCE_DIR}/windows/StandInEncoder.cpp)
set_target_properties(obuk-stand-in-encoder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/windows)
if(OBUK_NATIVE_BUILD)
  foreach(check capture makedata zip video video-fail interrupt window no-sound message-box)
    add_test(NAME Wine.${check}
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_test.sh ${check} ${CMAKE_BINARY_DIR}
                     ${OBUK_NATIVE_BUILD} ${CMAKE_SOURCE_DIR})
    set_tests_properties(Wine.${check} PROPERTIES TIMEOUT 600)
  endforeach()
  set_tests_properties(Wine.zip PROPERTIES DEPENDS obuk_zip)
endif()
