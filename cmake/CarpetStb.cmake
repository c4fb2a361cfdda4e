# stb_image_write, the PNG writer compiled into carpet_desktop: a header of
# Debian's libstb-dev. The same host header serves every build, cross builds
# included (it is portable C with no library to link).
#
#   CARPET_STB_INCLUDE_DIR   the folder holding stb_image_write.h
#   CARPET_STB_LICENSE       its licence text (MIT or public domain, as the
#                            header states it), written to the build folder
#                            for the downloads to carry
# Included from the top level when carpet_desktop is built.
find_path(CARPET_STB_INCLUDE_DIR stb_image_write.h
  PATHS /usr/include PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH)
if(NOT CARPET_STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb_image_write.h was not found: install libstb-dev")
endif()

# The licence is the header's last comment, from "This software is available
# under 2 licenses" on; the rules of dashes around it are left out.
set(_stb_header ${CARPET_STB_INCLUDE_DIR}/stb_image_write.h)
file(READ ${_stb_header} _stb_text)
string(FIND "${_stb_text}" "This software is available under 2 licenses" _stb_at)
if(_stb_at LESS 0)
  message(FATAL_ERROR "${_stb_header} states no licence")
endif()
string(SUBSTRING "${_stb_text}" ${_stb_at} -1 _stb_text)
string(REGEX REPLACE "\n-+\n" "\n\n" _stb_text "${_stb_text}")
string(REGEX REPLACE "[\n-]*\\*/[\n]*$" "\n" _stb_text "${_stb_text}")
file(STRINGS ${_stb_header} _stb_first LIMIT_COUNT 1)
string(REGEX MATCH "v[0-9.]+" _stb_version "${_stb_first}")
set(CARPET_STB_LICENSE ${CMAKE_BINARY_DIR}/CMakeFiles/stb_image_write-license.txt)
file(WRITE ${CARPET_STB_LICENSE}
  "stb_image_write ${_stb_version}, which writes the PNG files carpet_desktop saves,\n"
  "is compiled into the program from Debian's libstb-dev. Its licence:\n\n${_stb_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_stb_header})
