# The download of carpet_handheld, chosen by CARPET_HANDHELD_PACKAGE (the
# cross presets set it; empty: no download). Included from
# src/CMakeLists.txt. Target carpet_handheld_package (built by default)
# makes in the build folder
#
#   linux-arm  carpet-<version>-linux-arm.tar.gz: the folder
#              carpet-<version>-linux-arm/ with carpet_handheld (and with
#              CARPET_RENDER carpet_render), README.txt, LICENSE.txt and
#              licenses/
#   gp2x       carpet-<version>-gp2x.zip: the folder carpet/ with carpet.gpe
#              (the program: the GP2X menu lists the files ending .gpe,
#              changes to their folder and starts them), carpet.png (its
#              icon in that menu), README.txt, LICENSE.txt and licenses/
#
# The program is stripped with the toolchain's strip (CMAKE_STRIP); the
# archive is packed reproducibly (carpet_pack_command, cmake/CarpetPack.cmake);
# LICENSE.txt and licenses/ are CARPET_LICENSE_DIR's
# (cmake/CarpetLicenses.cmake).

set(CARPET_HANDHELD_PACKAGE "" CACHE STRING
  "Which download of carpet_handheld to make: linux-arm, gp2x or empty for none")
set_property(CACHE CARPET_HANDHELD_PACKAGE PROPERTY STRINGS "" linux-arm gp2x)

if(CARPET_HANDHELD_PACKAGE STREQUAL "")
  return()
elseif(CARPET_HANDHELD_PACKAGE STREQUAL "linux-arm")
  set(_hh_folder carpet-${PROJECT_VERSION}-linux-arm)
  set(_hh_archive ${CMAKE_BINARY_DIR}/${_hh_folder}.tar.gz)
  set(_hh_program carpet_handheld)
elseif(CARPET_HANDHELD_PACKAGE STREQUAL "gp2x")
  set(_hh_folder carpet)
  set(_hh_archive ${CMAKE_BINARY_DIR}/carpet-${PROJECT_VERSION}-gp2x.zip)
  set(_hh_program carpet.gpe)
else()
  message(FATAL_ERROR "CARPET_HANDHELD_PACKAGE is '${CARPET_HANDHELD_PACKAGE}': "
    "linux-arm, gp2x or empty")
endif()

# A static program carries its C and C++ runtime: a download without their
# licences may not be passed on. The program still builds without them.
if(NOT CARPET_RUNTIME_LICENSES)
  message(WARNING "CARPET_RUNTIME_LICENSES is empty, so there is no ${CARPET_HANDHELD_PACKAGE} "
    "download: it needs the licences of the runtime libraries linked into carpet_handheld "
    "(the toolchain file sets them: cmake/toolchains/arm-linux-gnueabi.cmake, gp2x.cmake)")
  return()
endif()
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip for this toolchain (CMAKE_STRIP)")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The download's folder is put together here, then packed.
set(_hh_stage ${CMAKE_CURRENT_BINARY_DIR}/handheld-package)
set(_hh_dir ${_hh_stage}/${_hh_folder})

# README.txt: packaging/handheld/README-<package>.txt.in, with the sections
# both downloads share (buttons.txt, and licences.txt unless the download
# has a licences-<package>.txt of its own) put in.
set(_hh_text ${PROJECT_SOURCE_DIR}/packaging/handheld)
file(READ ${_hh_text}/buttons.txt CARPET_HANDHELD_BUTTONS)
if(EXISTS ${_hh_text}/licences-${CARPET_HANDHELD_PACKAGE}.txt)
  set(_hh_licences_file ${_hh_text}/licences-${CARPET_HANDHELD_PACKAGE}.txt)
else()
  set(_hh_licences_file ${_hh_text}/licences.txt)
endif()
# The GP2X's README lists the outside sources linked into carpet.gpe, as
# packaging/sources.lock pins them (scripts/release.sh publishes those
# files beside the download): dietlibc's upstream tarball and libsdl1.2's
# source package, each with its SHA-256.
if(CARPET_HANDHELD_PACKAGE STREQUAL "gp2x")
  set(_hh_lock ${PROJECT_SOURCE_DIR}/packaging/sources.lock)
  file(STRINGS ${_hh_lock} _hh_lock_lines REGEX "^(dietlibc|libsdl1\\.2)[ \t]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_hh_lock})
  set(CARPET_GP2X_SOURCE_FILES "")
  foreach(_line IN LISTS _hh_lock_lines)
    if(NOT _line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+([0-9a-f]+)[ \t]*$")
      message(FATAL_ERROR "packaging/sources.lock: not 'PACKAGE VERSION FILE SHA256': ${_line}")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "dietlibc")
      set(_what "dietlibc's source (Debian's dietlibc ${CMAKE_MATCH_2})")
    else()
      set(_what "SDL's source (Debian's libsdl1.2 ${CMAKE_MATCH_2})")
    endif()
    string(APPEND CARPET_GP2X_SOURCE_FILES
      "  ${CMAKE_MATCH_3}\n                       ${_what},\n"
      "                       SHA-256 ${CMAKE_MATCH_4}\n")
  endforeach()
  if(NOT CARPET_GP2X_SOURCE_FILES MATCHES "dietlibc_" OR NOT CARPET_GP2X_SOURCE_FILES MATCHES "libsdl1\\.2_")
    message(FATAL_ERROR "packaging/sources.lock pins no dietlibc or no libsdl1.2 files")
  endif()
endif()
# carpet_render in the ARM Linux download: its section of the readme, and
# the lines of the licences it brings (libpng and zlib).
set(CARPET_HANDHELD_RENDER "")
set(CARPET_PNG_LICENCES "")
if(CARPET_HANDHELD_PACKAGE STREQUAL "linux-arm" AND CARPET_RENDER)
  file(READ ${_hh_text}/render-linux-arm.txt CARPET_HANDHELD_RENDER)
  file(READ ${_hh_text}/png-licences.txt CARPET_PNG_LICENCES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${_hh_text}/render-linux-arm.txt ${_hh_text}/png-licences.txt)
endif()
file(READ ${_hh_licences_file} _hh_licences)
string(CONFIGURE "${_hh_licences}" CARPET_HANDHELD_LICENCES @ONLY)
configure_file(${_hh_text}/README-${CARPET_HANDHELD_PACKAGE}.txt.in
  ${CMAKE_CURRENT_BINARY_DIR}/README-${CARPET_HANDHELD_PACKAGE}.txt @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${_hh_text}/buttons.txt ${_hh_licences_file})

set(_hh_extra_deps "")
set(_hh_copy_icon "")
# carpet_render goes with the ARM Linux program; it is defined after this
# file is read (src/render), which the generator expression allows.
set(_hh_copy_render "")
if(CARPET_HANDHELD_PACKAGE STREQUAL "linux-arm" AND CARPET_RENDER)
  set(_hh_copy_render COMMAND ${CMAKE_STRIP} -o ${_hh_dir}/carpet_render $<TARGET_FILE:carpet_render>)
  list(APPEND _hh_extra_deps carpet_render)
endif()
if(CARPET_HANDHELD_PACKAGE STREQUAL "gp2x")
  set(_hh_icon ${CMAKE_CURRENT_BINARY_DIR}/carpet-gp2x.png)
  add_custom_command(OUTPUT ${_hh_icon}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py --gp2x ${_hh_icon}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
    COMMENT "Drawing the GP2X menu icon"
    VERBATIM)
  set(_hh_extra_deps ${_hh_icon})
  set(_hh_copy_icon COMMAND ${CMAKE_COMMAND} -E copy ${_hh_icon} ${_hh_dir}/carpet.png)
endif()

carpet_pack_command(_hh_pack ${_hh_archive} ${_hh_dir})
get_filename_component(_hh_archive_name ${_hh_archive} NAME)
add_custom_command(OUTPUT ${_hh_archive}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_hh_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_hh_dir}
  COMMAND ${CMAKE_STRIP} -o ${_hh_dir}/${_hh_program} $<TARGET_FILE:carpet_handheld>
  ${_hh_copy_render}
  COMMAND ${CMAKE_COMMAND} -E copy
    ${CMAKE_CURRENT_BINARY_DIR}/README-${CARPET_HANDHELD_PACKAGE}.txt ${_hh_dir}/README.txt
  ${_hh_copy_icon}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CARPET_LICENSE_DIR} ${_hh_dir}
  ${_hh_pack}
  DEPENDS carpet_handheld ${CMAKE_CURRENT_BINARY_DIR}/README-${CARPET_HANDHELD_PACKAGE}.txt
    ${_hh_extra_deps} ${CARPET_LICENSE_FILES} ${CARPET_PACK_TOOL}
  COMMENT "Packing ${_hh_archive_name}"
  VERBATIM)
add_custom_target(carpet_handheld_package ALL DEPENDS ${_hh_archive})
