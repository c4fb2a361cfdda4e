# carpet_desktop on Windows: a GUI-subsystem program with the carpet icon,
# and a zip a user unpacks and runs. Included from src/CMakeLists.txt.
#
# Target carpet_desktop_zip (built by default) makes
#   ${CMAKE_BINARY_DIR}/carpet_desktop-windows-<arch>.zip
# holding the folder carpet_desktop-windows-<arch>/ with the stripped
# program and README.txt. SDL, libgcc and libstdc++ are linked in, so the
# program needs no DLL beside it.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CARPET_ICON ${CMAKE_CURRENT_BINARY_DIR}/carpet.ico)
add_custom_command(OUTPUT ${CARPET_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py ${CARPET_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
  COMMENT "Drawing the application icon"
  VERBATIM)
set_source_files_properties(desktop/carpet.rc PROPERTIES OBJECT_DEPENDS ${CARPET_ICON})
target_sources(carpet_desktop PRIVATE desktop/carpet.rc)
# windres finds carpet.ico in the build folder.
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
set(CARPET_ZIP_NAME carpet_desktop-windows-${CARPET_WINDOWS_ARCH})
set(CARPET_ZIP_STAGE ${CMAKE_CURRENT_BINARY_DIR}/zip/${CARPET_ZIP_NAME})
set(CARPET_ZIP ${CMAKE_BINARY_DIR}/${CARPET_ZIP_NAME}.zip)

# Notepad-friendly line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt @ONLY NEWLINE_STYLE CRLF)

add_custom_command(OUTPUT ${CARPET_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CARPET_ZIP_STAGE} ${CARPET_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CARPET_ZIP_STAGE}
  COMMAND ${CMAKE_STRIP} -o ${CARPET_ZIP_STAGE}/carpet_desktop.exe $<TARGET_FILE:carpet_desktop>
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt
    ${CARPET_ZIP_STAGE}/README.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${CARPET_ZIP_STAGE}/..
    ${CMAKE_COMMAND} -E tar cf ${CARPET_ZIP} --format=zip ${CARPET_ZIP_NAME}
  DEPENDS carpet_desktop ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt
  COMMENT "Packing ${CARPET_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(carpet_desktop_zip ALL DEPENDS ${CARPET_ZIP})
