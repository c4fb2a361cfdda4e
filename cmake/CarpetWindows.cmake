# carpet_desktop on Windows: a GUI-subsystem program with the carpet icon
# and a version resource, a zip a user unpacks and runs, and an installer.
# Included from src/CMakeLists.txt.
#
# Target carpet_desktop_zip (built by default) makes
#   ${CMAKE_BINARY_DIR}/carpet-<version>-windows-<arch>.zip
# holding the folder carpet-<version>-windows-<arch>/ with the stripped
# program, with CARPET_RENDER also carpet_render.exe (a console program),
# README.txt, LICENSE.txt and licenses/ (the licence texts of what is linked
# in, from cmake/CarpetLicenses.cmake). SDL, libpng, zlib, libgcc and
# libstdc++ are linked in, so the programs need no DLL beside them.
#
# With CARPET_MSI (the Windows presets turn it on), target
# carpet_desktop_msi (built by default) makes
#   ${CMAKE_BINARY_DIR}/carpet-<version>-windows-<arch>.msi
# installing the same files into "Program Files\Sierpinski Carpet" with a
# Start-menu shortcut (packaging/windows/carpet.wxs, tools/make-msi.py;
# needs wixl, msitools and faketime).
#
# Every date in both (the program's PE header, the zip's entries, the
# installer's summary and cabinet) is CARPET_PACK_MTIME, the sources' time.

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
# The linker dates the PE header and the export table (SDL's static library
# exports its functions) by SOURCE_DATE_EPOCH when it is set, and by the
# moment otherwise; strip rewrites only the header's date. Linked with the
# sources' time, the program is the same from one build to the next.
set_target_properties(carpet_desktop PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;SOURCE_DATE_EPOCH=${CARPET_PACK_MTIME}")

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
# carpet_render's section and line of the readme, when it is packed.
set(CARPET_README_RENDER "")
set(CARPET_README_RENDER_FILE "")
if(CARPET_RENDER)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README-render.txt CARPET_README_RENDER)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README-render-file.txt CARPET_README_RENDER_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/packaging/windows/README-render.txt
    ${PROJECT_SOURCE_DIR}/packaging/windows/README-render-file.txt)
endif()
# The readme of each package: the same text but for how the program is
# started (packaging/windows/README-<package>.txt), with Notepad-friendly
# line ends.
foreach(_package zip msi)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README-${_package}.txt CARPET_README_RUNNING)
  string(STRIP "${CARPET_README_RUNNING}" CARPET_README_RUNNING)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
    ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/README-${_package}.txt @ONLY)
  carpet_copy_text(${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/README-${_package}.txt
    ${CMAKE_CURRENT_BINARY_DIR}/README-${_package}.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/packaging/windows/README-${_package}.txt)
endforeach()

# The programs as both packages carry them. strip stamps a PE file with the
# time it runs unless SOURCE_DATE_EPOCH says otherwise: with the sources'
# time the same program always strips to the same file. carpet_render is
# defined after this file is read (src/render), which generator
# expressions and dependencies allow.
set(CARPET_WINDOWS_PROGRAMS carpet_desktop)
if(CARPET_RENDER)
  list(APPEND CARPET_WINDOWS_PROGRAMS carpet_render)
endif()
set(CARPET_STRIPPED_EXES "")
set(_carpet_strip_commands "")
foreach(_program IN LISTS CARPET_WINDOWS_PROGRAMS)
  list(APPEND CARPET_STRIPPED_EXES ${CMAKE_CURRENT_BINARY_DIR}/stripped/${_program}.exe)
  list(APPEND _carpet_strip_commands
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CARPET_PACK_MTIME}
      ${CMAKE_STRIP} -o ${CMAKE_CURRENT_BINARY_DIR}/stripped/${_program}.exe $<TARGET_FILE:${_program}>)
endforeach()
add_custom_command(OUTPUT ${CARPET_STRIPPED_EXES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/stripped
  ${_carpet_strip_commands}
  DEPENDS ${CARPET_WINDOWS_PROGRAMS}
  COMMENT "Stripping ${CARPET_WINDOWS_PROGRAMS}"
  VERBATIM)
# One target makes them; the packages' targets wait for it (a file made by a
# custom command in two targets would be made twice, at the same time).
add_custom_target(carpet_desktop_stripped DEPENDS ${CARPET_STRIPPED_EXES})

# carpet_windows_folder(<var> <folder> <readme>) sets <var> to the COMMAND
# arguments that make <folder> afresh with what both the zip and the
# installer hold: the stripped programs, <readme> as README.txt, LICENSE.txt
# and licenses/.
function(carpet_windows_folder var folder readme)
  set(${var}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${CARPET_STRIPPED_EXES} ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${readme} ${folder}/README.txt
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CARPET_LICENSE_DIR} ${folder}
    PARENT_SCOPE)
endfunction()

carpet_windows_folder(CARPET_ZIP_FOLDER ${CARPET_ZIP_STAGE} ${CMAKE_CURRENT_BINARY_DIR}/README-zip.txt)
carpet_pack_command(CARPET_ZIP_PACK ${CARPET_ZIP} ${CARPET_ZIP_STAGE})
add_custom_command(OUTPUT ${CARPET_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CARPET_ZIP}
  ${CARPET_ZIP_FOLDER}
  ${CARPET_ZIP_PACK}
  # The licence texts are gathered at configure time; a change to any of
  # them reconfigures, and so repacks.
  DEPENDS ${CARPET_STRIPPED_EXES} ${CMAKE_CURRENT_BINARY_DIR}/README-zip.txt ${CARPET_LICENSE_FILES}
    ${CARPET_PACK_TOOL}
  COMMENT "Packing ${CARPET_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(carpet_desktop_zip ALL DEPENDS ${CARPET_ZIP})
add_dependencies(carpet_desktop_zip carpet_desktop_stripped)

# The installer: the zip's files, the installer's readme, from a folder of
# its own.
option(CARPET_MSI "Make the Windows installer (.msi) with wixl" OFF)
if(CARPET_MSI)
  find_program(CARPET_WIXL wixl)
  find_program(CARPET_MSIBUILD msibuild)
  find_program(CARPET_FAKETIME faketime)
  if(NOT CARPET_WIXL OR NOT CARPET_MSIBUILD OR NOT CARPET_FAKETIME)
    message(FATAL_ERROR "CARPET_MSI needs wixl, msibuild and faketime "
      "(Debian: wixl, msitools, faketime), or configure with -DCARPET_MSI=OFF")
  endif()
  set(CARPET_MSI_FILE ${CMAKE_BINARY_DIR}/${CARPET_ZIP_NAME}.msi)
  set(CARPET_MSI_STAGE ${CMAKE_CURRENT_BINARY_DIR}/msi/${CARPET_ZIP_NAME})
  set(CARPET_MSI_TOOL ${PROJECT_SOURCE_DIR}/tools/make-msi.py)
  set(CARPET_MSI_TEMPLATE ${PROJECT_SOURCE_DIR}/packaging/windows/carpet.wxs)
  carpet_windows_folder(CARPET_MSI_FOLDER ${CARPET_MSI_STAGE} ${CMAKE_CURRENT_BINARY_DIR}/README-msi.txt)
  add_custom_command(OUTPUT ${CARPET_MSI_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CARPET_MSI_FILE}
    ${CARPET_MSI_FOLDER}
    COMMAND Python3::Interpreter ${CARPET_MSI_TOOL} --version ${PROJECT_VERSION}
      --arch ${CARPET_WINDOWS_ARCH} --mtime ${CARPET_PACK_MTIME} --icon ${CARPET_ICON}
      --template ${CARPET_MSI_TEMPLATE} ${CARPET_MSI_FILE} ${CARPET_MSI_STAGE}
    DEPENDS ${CARPET_STRIPPED_EXES} ${CMAKE_CURRENT_BINARY_DIR}/README-msi.txt ${CARPET_LICENSE_FILES}
      ${CARPET_ICON} ${CARPET_MSI_TOOL} ${CARPET_MSI_TEMPLATE}
    COMMENT "Making ${CARPET_ZIP_NAME}.msi"
    VERBATIM)
  add_custom_target(carpet_desktop_msi ALL DEPENDS ${CARPET_MSI_FILE})
  add_dependencies(carpet_desktop_msi carpet_desktop_stripped)
endif()
