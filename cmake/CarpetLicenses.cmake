# The licence texts a download carries, gathered at configure time into
# ${CMAKE_BINARY_DIR}/licenses (CARPET_LICENSE_DIR), for the package
# targets to copy:
#
#   LICENSE.txt                 the project's own licence (MIT)
#   licenses/SDL-1.2.txt        SDL's licence (LGPL 2.1), when SDL is linked
#   licenses/SDL-1.2-SOURCE.txt   in statically (a CARPET_SDL_PREFIX build):
#                               which SDL source it is, how to relink
#   licenses/<name>             each "name=path" of CARPET_RUNTIME_LICENSES:
#                               the runtime libraries the toolchain links in
#                               (C library, C++ library, compiler support),
#                               set by the toolchain files
#
# Text files get CRLF line ends in Windows builds, for Notepad.
# Included from the top-level CMakeLists.txt after SDL has been found.

set(CARPET_LICENSE_DIR ${CMAKE_BINARY_DIR}/licenses)
if(EMSCRIPTEN AND NOT CARPET_RUNTIME_LICENSES)
  # The page's program carries emscripten's runtime, its C library (musl)
  # and C++ library (libc++, Apache 2.0 with LLVM exceptions); Debian's
  # copyright file of emscripten lists them all with their licences.
  set(CARPET_RUNTIME_LICENSES
    "emscripten.txt=/usr/share/doc/emscripten/copyright"
    "musl.txt=/usr/share/emscripten/system/lib/libc/musl/COPYRIGHT"
    "Apache-2.0.txt=/usr/share/common-licenses/Apache-2.0")
endif()
set(CARPET_PRESET "" CACHE STRING "The preset this build was configured with (named in the SDL note)")
if(CARPET_PRESET)
  set(CARPET_RELINK_PRESET ${CARPET_PRESET})
else()
  set(CARPET_RELINK_PRESET "<preset>")
endif()
set(CARPET_RUNTIME_LICENSES "${CARPET_RUNTIME_LICENSES}" CACHE STRING
  "Licence texts of the runtime libraries linked in, as name=path pairs")
set(CARPET_SDL_SOURCE "" CACHE STRING
  "Which SDL 1.2 source the static SDL was built from (default: the prefix's share/doc/SDL/SOURCE)")

if(WIN32)
  set(_carpet_newline CRLF)
else()
  set(_carpet_newline UNIX)
endif()
# Copies a text as it is (CRLF line ends on Windows); re-runs the configure
# step when the original changes.
function(_carpet_license_copy from to)
  if(WIN32)
    file(READ "${from}" _text)
    string(REPLACE "\r\n" "\n" _text "${_text}")
    string(REPLACE "\n" "\r\n" _text "${_text}")
    file(WRITE "${to}" "${_text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
  else()
    configure_file("${from}" "${to}" COPYONLY)
  endif()
endfunction()

file(REMOVE_RECURSE ${CARPET_LICENSE_DIR})
_carpet_license_copy(${PROJECT_SOURCE_DIR}/LICENSE ${CARPET_LICENSE_DIR}/LICENSE.txt)

# SDL linked in statically: its licence, and the note the LGPL asks for.
if(CARPET_SDL_PREFIX)
  set(_sdl_doc ${CARPET_SDL_PREFIX}/share/doc/SDL)
  if(EXISTS ${_sdl_doc}/COPYING)
    set(_sdl_copying ${_sdl_doc}/COPYING)
  elseif(EXISTS /usr/share/common-licenses/LGPL-2.1)
    # An SDK's SDL without its licence file: SDL 1.2 is under the LGPL 2.1.
    set(_sdl_copying /usr/share/common-licenses/LGPL-2.1)
  else()
    message(FATAL_ERROR "No licence text for the SDL in ${CARPET_SDL_PREFIX}: "
      "put SDL's COPYING in ${_sdl_doc}/COPYING")
  endif()
  if(CARPET_SDL_SOURCE)
    set(CARPET_SDL_SOURCE_TEXT "${CARPET_SDL_SOURCE}")
  elseif(EXISTS ${_sdl_doc}/SOURCE)
    file(READ ${_sdl_doc}/SOURCE CARPET_SDL_SOURCE_TEXT)
    string(STRIP "${CARPET_SDL_SOURCE_TEXT}" CARPET_SDL_SOURCE_TEXT)
  else()
    set(CARPET_SDL_SOURCE_TEXT "The SDL 1.2 found in ${CARPET_SDL_PREFIX} (the SDK's own).")
  endif()
  _carpet_license_copy(${_sdl_copying} ${CARPET_LICENSE_DIR}/licenses/SDL-1.2.txt)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/SDL-1.2-SOURCE.txt.in
    ${CARPET_LICENSE_DIR}/licenses/SDL-1.2-SOURCE.txt @ONLY NEWLINE_STYLE ${_carpet_newline})
endif()

foreach(_pair IN LISTS CARPET_RUNTIME_LICENSES)
  if(NOT _pair MATCHES "^([^=]+)=(.+)$")
    message(FATAL_ERROR "CARPET_RUNTIME_LICENSES: '${_pair}' is not name=path")
  endif()
  if(NOT EXISTS "${CMAKE_MATCH_2}")
    message(FATAL_ERROR "CARPET_RUNTIME_LICENSES: ${CMAKE_MATCH_2} (for ${CMAKE_MATCH_1}) does not exist")
  endif()
  _carpet_license_copy("${CMAKE_MATCH_2}" "${CARPET_LICENSE_DIR}/licenses/${CMAKE_MATCH_1}")
endforeach()
