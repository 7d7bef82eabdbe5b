# Installation and the Debian package.
#
# Two installations come from the same build:
# - `cmake --install build --prefix DIR` (a developer's prefix such as ~/.local): the
#   commands in bin/, the show's program in libexec/obuk/, the data in share/obuk/;
# - the Debian package (`make package`, CPack), in the games layout: the commands in
#   /usr/games, the program in /usr/lib/games/obuk, the data in /usr/share/games/obuk.
# Both take the menu entry, the icon, the AppStream data, the manual pages and the
# documents. The package's rules belong to the component `debian`, which a plain
# install leaves out.
include(GNUInstallDirs)

set(OBUK_PACKAGING_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(OBUK_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

# ---- the release ------------------------------------------------------------------
# The version is project()'s; the changelog's first entry must be for it, and its
# date is the release date the manual pages and the AppStream data show.
file(READ ${OBUK_PACKAGING_SOURCE}/changelog OBUK_CHANGELOG)
string(REPLACE "." "\\." OBUK_VERSION_PATTERN "${PROJECT_VERSION}")
if(NOT OBUK_CHANGELOG MATCHES "^obuk \\(${OBUK_VERSION_PATTERN}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry must be for version ${PROJECT_VERSION}")
endif()
if(NOT OBUK_CHANGELOG MATCHES "\n -- [^\n]*>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the first entry has no date line")
endif()
set(OBUK_RELEASE_YEAR ${CMAKE_MATCH_3})
set(OBUK_RELEASE_MONTH_NAME ${CMAKE_MATCH_2})
set(OBUK_RELEASE_DAY ${CMAKE_MATCH_1})
set(OBUK_MONTH_NAMES Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND OBUK_MONTH_NAMES "${OBUK_RELEASE_MONTH_NAME}" OBUK_RELEASE_MONTH)
if(OBUK_RELEASE_MONTH LESS 0)
  message(FATAL_ERROR "packaging/changelog: no month '${OBUK_RELEASE_MONTH_NAME}' in the first entry's date")
endif()
math(EXPR OBUK_RELEASE_MONTH "${OBUK_RELEASE_MONTH} + 1")
if(OBUK_RELEASE_MONTH LESS 10)
  string(PREPEND OBUK_RELEASE_MONTH 0)
endif()
if(OBUK_RELEASE_DAY LESS 10)
  string(PREPEND OBUK_RELEASE_DAY 0)
endif()
set(OBUK_RELEASE_DATE ${OBUK_RELEASE_YEAR}-${OBUK_RELEASE_MONTH}-${OBUK_RELEASE_DAY})

# ---- files made for the installations ------------------------------------------------
set(OBUK_APP_ID org.obuk.obuk)
set(OBUK_ICON_DIR ${OBUK_PACKAGING_DIR}/icons)
set(OBUK_ICONS)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND OBUK_ICONS ${OBUK_ICON_DIR}/${size}x${size}/apps/obuk.png)
endforeach()
add_custom_command(
  OUTPUT ${OBUK_ICONS}
  COMMAND obuk-makedata --icons ${OBUK_ICON_DIR}
  DEPENDS obuk-makedata
  COMMENT "Drawing the icon into ${OBUK_ICON_DIR}"
  VERBATIM)

# Manual pages and the changelog are installed compressed, without a time stamp or
# a name in the gzip header, so that every build gives the same bytes.
set(OBUK_GZIPPED)
function(obuk_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  set(OBUK_GZIPPED ${OBUK_GZIPPED} ${output} PARENT_SCOPE)
endfunction()
set(OBUK_MAN_PAGES)
foreach(page obuk obuk-capture obuk-makedata)
  configure_file(${OBUK_PACKAGING_SOURCE}/man/${page}.6.in ${OBUK_PACKAGING_DIR}/man/${page}.6 @ONLY)
  obuk_gzip(${OBUK_PACKAGING_DIR}/man/${page}.6 ${OBUK_PACKAGING_DIR}/man/${page}.6.gz)
  list(APPEND OBUK_MAN_PAGES ${OBUK_PACKAGING_DIR}/man/${page}.6.gz)
endforeach()
obuk_gzip(${OBUK_PACKAGING_SOURCE}/changelog ${OBUK_PACKAGING_DIR}/changelog.gz)
configure_file(${OBUK_PACKAGING_SOURCE}/${OBUK_APP_ID}.metainfo.xml.in
               ${OBUK_PACKAGING_DIR}/${OBUK_APP_ID}.metainfo.xml @ONLY)
add_custom_target(obuk_packaging_files ALL DEPENDS ${OBUK_ICONS} ${OBUK_GZIPPED})

# ---- the installation rules ------------------------------------------------------------
# One installation: the commands in `commands`, the show's program in `program`, the
# data in `data` (all relative to the prefix), and the launcher `obuk` that starts the
# program from the data folder; the menu entry runs `exec`. Further arguments go to
# every install() (a component).
function(obuk_install commands program data exec)
  file(RELATIVE_PATH OBUK_REL_DATA /${commands} /${data})
  file(RELATIVE_PATH OBUK_REL_PROGRAM /${commands} /${program}/obuk)
  set(OBUK_DESKTOP_EXEC ${exec})
  string(MAKE_C_IDENTIFIER "${commands}" layout)
  set(launcher ${OBUK_PACKAGING_DIR}/${layout}/obuk)
  set(desktop ${OBUK_PACKAGING_DIR}/${layout}/${OBUK_APP_ID}.desktop)
  configure_file(${OBUK_PACKAGING_SOURCE}/obuk.in ${launcher} @ONLY)
  configure_file(${OBUK_PACKAGING_SOURCE}/${OBUK_APP_ID}.desktop.in ${desktop} @ONLY)
  install(TARGETS obuk DESTINATION ${program} ${ARGN})
  install(TARGETS obuk-capture obuk-makedata DESTINATION ${commands} ${ARGN})
  install(PROGRAMS ${launcher} DESTINATION ${commands} ${ARGN})
  install(FILES ${OBUK_DATA_DIR}/obuk.dat ${OBUK_DATA_DIR}/tsss.xm ${OBUK_DATA_DIR}/gosub2.xm ${OBUK_DATA_DIR}/greet.xm
          DESTINATION ${data} ${ARGN})
  install(FILES ${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications ${ARGN})
  install(FILES ${OBUK_PACKAGING_DIR}/${OBUK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo ${ARGN})
  install(DIRECTORY ${OBUK_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor ${ARGN})
  install(FILES ${OBUK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 ${ARGN})
  install(FILES ${OBUK_PACKAGING_SOURCE}/copyright ${OBUK_PACKAGING_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/obuk ${ARGN})
endfunction()

# The installed programs keep their relocation tables read-only once loaded (RELRO
# with immediate binding), as Debian links its packages.
foreach(program obuk obuk-capture obuk-makedata)
  target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
endforeach()

# A developer's prefix is on the PATH; the package's menu entry names its launcher in
# full, since not every session has /usr/games on its PATH (root's has not).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
obuk_install(${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/obuk ${CMAKE_INSTALL_DATADIR}/obuk obuk)
obuk_install(games lib/games/obuk share/games/obuk ${CPACK_PACKAGING_INSTALL_PREFIX}/games/obuk
             COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${OBUK_PACKAGING_SOURCE}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME obuk COMPONENT debian EXCLUDE_FROM_ALL)
# The package's programs lose the compiler's notes too, as Debian strips its packages.
foreach(program games/obuk-capture games/obuk-makedata lib/games/obuk/obuk)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                                        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program} COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()

# ---- the Debian package ---------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME obuk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The OBUK developers")
set(CPACK_PACKAGE_CONTACT "The OBUK developers <obuk@obuk.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://obuk.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time demo show of 2D and 3D effects timed to tracker music")
set(CPACK_PACKAGE_DESCRIPTION
    "OBUK is a demo in the style of the 1990s PC scene: a fixed sequence of
effects rendered in software at 320 x 200 pixels, timed to three tracker
modules and played in a window with sound for about four minutes, without
any input.

A text-mode menu at the start picks the output mode, from 16-bit colour to
grey, 8-bit colour and the VGA tricks that once faked true colour. Then come
a water-ripple title, a layered rotozoomer with credits, five 3D scenes
flown along recorded paths, lit water over a relief logo, a fogged tunnel in
true colour, a spiked ball flying into a tunnel, and the greetings.

The package also holds obuk-capture, which plays the same show in virtual
time and writes PNG pictures, a WAV file and an MP4 video (with ffmpeg),
and obuk-makedata, which makes the show's pictures, models and music in
code.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
