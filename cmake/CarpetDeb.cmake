# The Debian package of carpet_desktop (the deb preset): install rules for
# a /usr prefix and CPack's DEB generator. Included from the top-level
# CMakeLists.txt after src/.
#
#   /usr/games/carpet_desktop                        the program (stripped)
#   /usr/bin/carpet_render                           with CARPET_RENDER: posters
#                                                    and films (stripped)
#   /usr/share/man/man1/carpet_render.1.gz           and its manual page
#   /usr/share/applications/<id>.desktop             the menu entry
#   /usr/share/icons/hicolor/<n>x<n>/apps/<id>.png   the carpet icon
#   /usr/share/metainfo/<id>.metainfo.xml            AppStream data
#   /usr/share/man/man6/carpet_desktop.6.gz          the manual page
#   /usr/share/doc/carpet/copyright                  Debian's copyright file
#   /usr/share/doc/carpet/changelog.gz               from CHANGELOG.md
#
# <id> is CARPET_APP_ID, one reverse-DNS name for the desktop entry, the
# AppStream component and the icon. The package's dependencies are worked
# out by dpkg-shlibdeps from the programs' shared libraries; ffmpeg, which
# carpet_render runs to encode films, is recommended.

if(NOT CARPET_DESKTOP OR WIN32 OR EMSCRIPTEN)
  message(FATAL_ERROR "CARPET_DEB packages carpet_desktop for Linux: "
    "configure with CARPET_DESKTOP on and a Linux compiler (the deb preset)")
endif()

include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(CARPET_GZIP gzip REQUIRED)

set(CARPET_APP_ID org.example.SierpinskiCarpet)
set(CARPET_DEB_MAINTAINER "The Sierpinski Carpet authors <carpet@sierpinski-carpet.example.org>")
# How the packaged program is stripped (dh_strip's options).
set(CARPET_DEB_STRIP --remove-section=.comment --remove-section=.note --strip-unneeded)
set(CARPET_LINUX_SRC ${PROJECT_SOURCE_DIR}/packaging/linux)
set(CARPET_DEB_STAGE ${CMAKE_BINARY_DIR}/deb-files)

# The release date, from CHANGELOG.md's entry for this version (the man
# page's and the AppStream release's).
string(REPLACE "." "\\." _version_re "${PROJECT_VERSION}")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md _heading ENCODING UTF-8
  REGEX "^## ${_version_re} .* [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
if(NOT _heading MATCHES "([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])")
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} — <yyyy-mm-dd>\"")
endif()
set(CARPET_RELEASE_DATE ${CMAKE_MATCH_1})

# Debian's copyright file: our licence as the Expat licence text, indented
# the way the machine-readable format wants (" ." for an empty line).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _license_lines)
set(CARPET_COPYRIGHT "")
set(CARPET_LICENSE_TEXT "")
foreach(_line IN LISTS _license_lines)
  if(_line MATCHES "^Copyright \\(c\\) (.+)$")
    set(CARPET_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(CARPET_COPYRIGHT AND _line STREQUAL "")
    string(APPEND CARPET_LICENSE_TEXT " .\n")
  elseif(CARPET_COPYRIGHT)
    string(APPEND CARPET_LICENSE_TEXT " ${_line}\n")
  endif()
endforeach()
if(NOT CARPET_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line")
endif()
string(REGEX REPLACE "^ \\.\n" "" CARPET_LICENSE_TEXT "${CARPET_LICENSE_TEXT}")
string(STRIP "${CARPET_LICENSE_TEXT}" CARPET_LICENSE_TEXT)
set(CARPET_LICENSE_TEXT " ${CARPET_LICENSE_TEXT}")
configure_file(${CARPET_LINUX_SRC}/copyright.in ${CARPET_DEB_STAGE}/copyright @ONLY)
configure_file(${CARPET_LINUX_SRC}/${CARPET_APP_ID}.metainfo.xml.in
  ${CARPET_DEB_STAGE}/${CARPET_APP_ID}.metainfo.xml @ONLY)
configure_file(${CARPET_LINUX_SRC}/carpet_desktop.6.in ${CARPET_DEB_STAGE}/carpet_desktop.6 @ONLY)
# Each manual page as section/name.
set(CARPET_DEB_MAN_PAGES man6/carpet_desktop.6)
if(CARPET_RENDER)
  configure_file(${CARPET_LINUX_SRC}/carpet_render.1.in ${CARPET_DEB_STAGE}/carpet_render.1 @ONLY)
  list(APPEND CARPET_DEB_MAN_PAGES man1/carpet_render.1)
endif()

# Built files: the icons, and the man page and changelog compressed as
# Debian wants them (gzip -9, no name or time stamp inside).
set(_icon_sizes 16 22 24 32 48 64 128 256)
set(_built "")
foreach(size IN LISTS _icon_sizes)
  set(_png ${CARPET_DEB_STAGE}/icon-${size}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py --png ${size} ${_png}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
    COMMENT "Drawing the ${size}-pixel menu icon"
    VERBATIM)
  list(APPEND _built ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${CARPET_APP_ID}.png)
endforeach()

foreach(_page IN LISTS CARPET_DEB_MAN_PAGES)
  get_filename_component(_name ${_page} NAME)
  add_custom_command(OUTPUT ${CARPET_DEB_STAGE}/${_name}.gz
    COMMAND ${CARPET_GZIP} -9nkf ${CARPET_DEB_STAGE}/${_name}
    DEPENDS ${CARPET_DEB_STAGE}/${_name}
    COMMENT "Compressing the manual page ${_name}"
    VERBATIM)
  list(APPEND _built ${CARPET_DEB_STAGE}/${_name}.gz)
endforeach()
add_custom_command(OUTPUT ${CARPET_DEB_STAGE}/changelog.gz
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/deb-changelog.py
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_NAME} ${PROJECT_VERSION}
    ${CARPET_DEB_MAINTAINER} ${CARPET_DEB_STAGE}/changelog
  COMMAND ${CARPET_GZIP} -9nf ${CARPET_DEB_STAGE}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/deb-changelog.py ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Writing the Debian changelog"
  VERBATIM)
list(APPEND _built ${CARPET_DEB_STAGE}/changelog.gz)
add_custom_target(carpet_deb_files ALL DEPENDS ${_built})

# The install rules. Directories 0755 whatever the umask (and those CPack
# makes, through CarpetDebDirs.cmake); files 0644 and the program 0755 are
# install()'s defaults.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS carpet_desktop RUNTIME DESTINATION games)
# Stripped as Debian's dh_strip does it (the build folder keeps the program
# with its symbols, for a debugger): debugging information, symbols, and the
# compiler's .comment and .note sections.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" ${CARPET_DEB_STRIP}
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/carpet_desktop\" COMMAND_ERROR_IS_FATAL ANY)")
if(CARPET_RENDER)
  install(TARGETS carpet_render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" ${CARPET_DEB_STRIP}
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/carpet_render\" COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(FILES ${CARPET_LINUX_SRC}/${CARPET_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CARPET_DEB_STAGE}/${CARPET_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_page IN LISTS CARPET_DEB_MAN_PAGES)
  get_filename_component(_section ${_page} DIRECTORY)
  get_filename_component(_name ${_page} NAME)
  install(FILES ${CARPET_DEB_STAGE}/${_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${_section})
endforeach()
install(FILES ${CARPET_DEB_STAGE}/copyright ${CARPET_DEB_STAGE}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

# The package: carpet_<version>_amd64.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Sierpinski Carpet authors")
set(CPACK_PACKAGE_CONTACT ${CARPET_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive viewer for the Sierpinski carpet fractal")
set(CPACK_PACKAGE_DESCRIPTION
"Sierpinski Carpet draws the fractal in a 640x480 window: one large square at
the centre and, around every drawn square, eight squares of a third of its
side, each in a random colour.

The arrow keys move the carpet, w and s make it larger and smaller, q and a
change how fast those keys act, and e puts everything back. While a key is
held the whole carpet is drawn again every frame, in new colours.")
if(CARPET_RENDER)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

carpet_render draws any place found in explore mode as a picture of any
size, such as a print-size poster, or as a zoom film between two places.")
  # Films other than PNG frames are encoded by ffmpeg, run as a program.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CarpetDebDirs.cmake)
# Dated by the sources' time, not by when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CarpetDebDate.cmake)
set(CPACK_CARPET_SOURCE_DATE_EPOCH ${CARPET_PACK_MTIME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CARPET_DEB_MAINTAINER})
include(CPack)
