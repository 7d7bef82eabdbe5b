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
# project() takes its version from debian/changelog's first entry; that entry's date is
# the release date the manual pages and the AppStream data show.
set(OBUK_DEBIAN_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/debian)
file(READ ${OBUK_DEBIAN_SOURCE}/changelog OBUK_CHANGELOG)
if(NOT OBUK_CHANGELOG MATCHES "\n -- [^\n]*>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: the first entry has no date line")
endif()
set(OBUK_RELEASE_YEAR ${CMAKE_MATCH_3})
set(OBUK_RELEASE_MONTH_NAME ${CMAKE_MATCH_2})
set(OBUK_RELEASE_DAY ${CMAKE_MATCH_1})
set(OBUK_MONTH_NAMES Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND OBUK_MONTH_NAMES "${OBUK_RELEASE_MONTH_NAME}" OBUK_RELEASE_MONTH)
if(OBUK_RELEASE_MONTH LESS 0)
  message(FATAL_ERROR "debian/changelog: no month '${OBUK_RELEASE_MONTH_NAME}' in the first entry's date")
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
obuk_gzip(${OBUK_DEBIAN_SOURCE}/changelog ${OBUK_PACKAGING_DIR}/changelog.gz)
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
  # obuk-capture looks for the data the same way when the current folder has none.
  set_property(GLOBAL APPEND PROPERTY OBUK_INSTALLED_DATA ${OBUK_REL_DATA})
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
  install(FILES ${OBUK_DEBIAN_SOURCE}/copyright ${OBUK_PACKAGING_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/obuk ${ARGN})
endfunction()

# A developer's prefix is on the PATH; the package's menu entry names its launcher in
# full, since not every session has /usr/games on its PATH (root's has not).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
obuk_install(${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/obuk ${CMAKE_INSTALL_DATADIR}/obuk obuk)
obuk_install(games lib/games/obuk share/games/obuk ${CPACK_PACKAGING_INSTALL_PREFIX}/games/obuk
             COMPONENT debian EXCLUDE_FROM_ALL)
get_property(OBUK_INSTALLED_DATA GLOBAL PROPERTY OBUK_INSTALLED_DATA)
string(REPLACE ";" ":" OBUK_INSTALLED_DATA "${OBUK_INSTALLED_DATA}")
target_compile_definitions(obuk_capture PRIVATE OBUK_INSTALLED_DATA="${OBUK_INSTALLED_DATA}")
install(FILES ${OBUK_PACKAGING_SOURCE}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME obuk COMPONENT debian EXCLUDE_FROM_ALL)
# The package's programs lose the compiler's notes too, as Debian strips its packages.
foreach(program games/obuk-capture games/obuk-makedata lib/games/obuk/obuk)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
                                        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program} COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()

# ---- the Debian package ---------------------------------------------------------------
# `make package` makes a quick binary package of this build with CPack; the source
# package in debian/ is the one an archive builds (`make deb`). The fields they share
# are read from debian/control, so that both say the same.
file(READ ${OBUK_DEBIAN_SOURCE}/control OBUK_CONTROL)
function(obuk_control_field field out)
  if(NOT OBUK_CONTROL MATCHES "\n${field}: ([^\n]*(\n [^\n]*)*)")
    message(FATAL_ERROR "debian/control: no ${field} field")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
obuk_control_field(Maintainer CPACK_PACKAGE_CONTACT)
obuk_control_field(Description OBUK_CONTROL_DESCRIPTION)
obuk_control_field(Suggests CPACK_DEBIAN_PACKAGE_SUGGESTS)
string(REGEX REPLACE ",[ \n]*$" "" CPACK_DEBIAN_PACKAGE_SUGGESTS "${CPACK_DEBIAN_PACKAGE_SUGGESTS}")
# The summary is the first line; the long description follows as control writes it, one
# space before each line and " ." for an empty one, which CPack's own field takes as is.
string(FIND "${OBUK_CONTROL_DESCRIPTION}" "\n" OBUK_SUMMARY_END)
string(SUBSTRING "${OBUK_CONTROL_DESCRIPTION}" 0 ${OBUK_SUMMARY_END} CPACK_PACKAGE_DESCRIPTION_SUMMARY)
math(EXPR OBUK_SUMMARY_END "${OBUK_SUMMARY_END} + 2")
string(SUBSTRING "${OBUK_CONTROL_DESCRIPTION}" ${OBUK_SUMMARY_END} -1 OBUK_LONG_DESCRIPTION)
string(REPLACE "\n .\n" "\n\n" OBUK_LONG_DESCRIPTION "${OBUK_LONG_DESCRIPTION}")
string(REPLACE "\n " "\n" OBUK_LONG_DESCRIPTION "${OBUK_LONG_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME obuk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The OBUK developers")
set(CPACK_PACKAGE_DESCRIPTION "${OBUK_LONG_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${OBUK_LONG_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
