# carpet_desktop on Windows: a GUI-subsystem program with the carpet icon
# and a version resource, and a zip a user unpacks and runs. Included from
# src/CMakeLists.txt.
#
# Target carpet_desktop_zip (built by default) makes
#   ${CMAKE_BINARY_DIR}/carpet-<version>-windows-<arch>.zip
# holding the folder carpet-<version>-windows-<arch>/ with the stripped
# program, README.txt, LICENSE.txt and licenses/ (the licence texts of what
# is linked in, from cmake/CarpetLicenses.cmake). SDL, libgcc and libstdc++
# are linked in, so the program needs no DLL beside it.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CARPET_ICON ${CMAKE_CURRENT_BINARY_DIR}/carpet.ico)
add_custom_command(OUTPUT ${CARPET_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py ${CARPET_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
  COMMENT "Drawing the application icon"
  VERBATIM)

# The version resource's numbers and texts: the version from project(), the
# copyright from LICENSE's "Copyright (c) ..." line.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE CARPET_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT CARPET_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no \"Copyright ...\" line for the version resource")
endif()
set(CARPET_VERSION_HEADER ${CMAKE_CURRENT_BINARY_DIR}/carpet_version.h)
configure_file(desktop/carpet_version.h.in ${CARPET_VERSION_HEADER} @ONLY)

set_source_files_properties(desktop/carpet.rc PROPERTIES
  OBJECT_DEPENDS "${CARPET_ICON};${CARPET_VERSION_HEADER}")
target_sources(carpet_desktop PRIVATE desktop/carpet.rc)
# windres finds carpet.ico and carpet_version.h in the build folder.
target_include_directories(carpet_desktop PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}>)
# GUI subsystem (-mwindows): no console window; SDL's entry shim provides
# WinMain and calls the program's main, renamed SDL_main by SDL.h.
set_target_properties(carpet_desktop PROPERTIES WIN32_EXECUTABLE ON)

# The package.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CARPET_WINDOWS_ARCH x64)
  set(CARPET_WINDOWS_PE "64-bit, x86-64")
else()
  set(CARPET_WINDOWS_ARCH x86)
  set(CARPET_WINDOWS_PE "32-bit, x86")
endif()
set(CARPET_ZIP_NAME carpet-${PROJECT_VERSION}-windows-${CARPET_WINDOWS_ARCH})
set(CARPET_ZIP_STAGE ${CMAKE_CURRENT_BINARY_DIR}/zip/${CARPET_ZIP_NAME})
set(CARPET_ZIP ${CMAKE_BINARY_DIR}/${CARPET_ZIP_NAME}.zip)

# The readme's title, underlined to its length, names the version.
set(CARPET_README_TITLE "Sierpinski Carpet ${PROJECT_VERSION} for Windows (${CARPET_WINDOWS_ARCH})")
string(LENGTH "${CARPET_README_TITLE}" _carpet_title_length)
string(REPEAT "=" ${_carpet_title_length} CARPET_README_RULE)
# Notepad-friendly line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt @ONLY NEWLINE_STYLE CRLF)

carpet_pack_command(CARPET_ZIP_PACK ${CARPET_ZIP} ${CARPET_ZIP_STAGE})
add_custom_command(OUTPUT ${CARPET_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CARPET_ZIP_STAGE} ${CARPET_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CARPET_ZIP_STAGE}
  # strip stamps a PE file with the time it ran unless SOURCE_DATE_EPOCH
  # says otherwise: with 0 the same program always strips to the same file.
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
    ${CMAKE_STRIP} -o ${CARPET_ZIP_STAGE}/carpet_desktop.exe $<TARGET_FILE:carpet_desktop>
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt
    ${CARPET_ZIP_STAGE}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CARPET_LICENSE_DIR} ${CARPET_ZIP_STAGE}
  ${CARPET_ZIP_PACK}
  # The licence texts are gathered at configure time; a change to any of
  # them reconfigures, and so repacks.
  DEPENDS carpet_desktop ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt ${CARPET_LICENSE_FILES}
    ${CARPET_PACK_TOOL}
  COMMENT "Packing ${CARPET_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(carpet_desktop_zip ALL DEPENDS ${CARPET_ZIP})
