# The licence texts a download carries, gathered at configure time into
# ${CMAKE_BINARY_DIR}/licenses (CARPET_LICENSE_DIR), for the package
# targets to copy:
#
#   LICENSE.txt                 the project's own licence (MIT)
#   licenses/SDL-1.2.txt        SDL's licence (LGPL 2.1) and which SDL
#   licenses/SDL-1.2-SOURCE.txt source it is, how to relink: when SDL is
#                               linked in statically (CARPET_SDL_PREFIX)
#   licenses/libpng.txt,        libpng's and zlib's licences and which source
#   licenses/libpng-SOURCE.txt  each was built from: when they are linked in
#   licenses/zlib.txt,          statically from CARPET_SDL_PREFIX (a program
#   licenses/zlib-SOURCE.txt    that writes PNG is built: carpet_desktop or
#                               carpet_render)
#   licenses/<name>             each "name=path" of CARPET_RUNTIME_LICENSES:
#                               the runtime libraries the toolchain links in
#                               (C library, C++ library, compiler support),
#                               set by the toolchain files
#
# CARPET_LICENSE_FILES lists them all. Text files get CRLF line ends in
# Windows builds, for Notepad.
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
# carpet_copy_text(FROM TO): copies a text file as it is, with this build's
# line ends. (configure_file takes no NEWLINE_STYLE together with COPYONLY,
# and without COPYONLY it would replace @...@ and ${...} in the text.) A
# change to FROM reconfigures.
function(carpet_copy_text from to)
  file(READ "${from}" _text)
  string(REPLACE "\r\n" "\n" _text "${_text}")
  if(_carpet_newline STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" _text "${_text}")
  endif()
  file(WRITE "${to}" "${_text}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
endfunction()

file(REMOVE_RECURSE ${CARPET_LICENSE_DIR})
carpet_copy_text(${PROJECT_SOURCE_DIR}/LICENSE ${CARPET_LICENSE_DIR}/LICENSE.txt)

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
  carpet_copy_text(${_sdl_copying} ${CARPET_LICENSE_DIR}/licenses/SDL-1.2.txt)
  # What the note says of the rest of the program; the GP2X program has
  # dietlibc (GPL) linked in, and its SDL prefix holds that C library too.
  if(CARPET_HANDHELD_PACKAGE STREQUAL "gp2x")
    set(CARPET_SDL_NOTE_REST "The program as a whole is under the GNU General Public\nLicense, version 2 or later, as it has dietlibc (GPL) linked in; its own\ncode is under the MIT licence (LICENSE.txt). See README.txt.")
    set(CARPET_SDL_NOTE_EXTRA "\n\n     For the gp2x preset PREFIX must also hold the C library, as\n     PREFIX/libc: copy the folder libc of the prefix that\n     scripts/build-sdl.sh gp2x prints, and build your SDL against it as\n     that script does.")
  else()
    set(CARPET_SDL_NOTE_REST "The rest of the program is under the MIT licence (LICENSE.txt).")
    set(CARPET_SDL_NOTE_EXTRA "")
  endif()
  # The same prefix holds the libpng and zlib linked in: a prefix of one's
  # own needs them too.
  if(PNG_LIBRARY STREQUAL "${CARPET_SDL_PREFIX}/lib/libpng16.a"
      AND ((CARPET_DESKTOP AND NOT EMSCRIPTEN) OR CARPET_RENDER))
    set(CARPET_SDL_NOTE_EXTRA "\n\n     PREFIX must also hold the zlib and libpng the program links\n     (PREFIX/lib/libz.a, PREFIX/lib/libpng16.a and their headers):\n     scripts/build-png.sh TRIPLE PREFIX in the source builds them there,\n     from the Debian sources named in zlib-SOURCE.txt and\n     libpng-SOURCE.txt.")
  endif()
  # Filled in first, then given the line ends: NEWLINE_STYLE would leave the
  # lines of a multi-line value as they are.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/SDL-1.2-SOURCE.txt.in
    ${CMAKE_BINARY_DIR}/CMakeFiles/SDL-1.2-SOURCE.txt @ONLY)
  carpet_copy_text(${CMAKE_BINARY_DIR}/CMakeFiles/SDL-1.2-SOURCE.txt
    ${CARPET_LICENSE_DIR}/licenses/SDL-1.2-SOURCE.txt)
endif()

# zlib and libpng linked in statically from the same prefix
# (cmake/CarpetSDLPrefix.cmake): their licences, and the notes saying which
# Debian source each was built from, with the files published beside the
# download (scripts/build-png.sh writes them into the prefix).
if(CARPET_SDL_PREFIX AND PNG_LIBRARY STREQUAL "${CARPET_SDL_PREFIX}/lib/libpng16.a"
    AND ((CARPET_DESKTOP AND NOT EMSCRIPTEN) OR CARPET_RENDER))
  foreach(_lib libpng zlib)
    set(_doc ${CARPET_SDL_PREFIX}/share/doc/${_lib})
    if(NOT EXISTS ${_doc}/COPYING OR NOT EXISTS ${_doc}/SOURCE)
      message(FATAL_ERROR "${_doc} has no COPYING and SOURCE: run scripts/build-png.sh TRIPLE ${CARPET_SDL_PREFIX}")
    endif()
    carpet_copy_text(${_doc}/COPYING ${CARPET_LICENSE_DIR}/licenses/${_lib}.txt)
    carpet_copy_text(${_doc}/SOURCE ${CARPET_LICENSE_DIR}/licenses/${_lib}-SOURCE.txt)
  endforeach()
endif()

foreach(_pair IN LISTS CARPET_RUNTIME_LICENSES)
  if(NOT _pair MATCHES "^([^=]+)=(.+)$")
    message(FATAL_ERROR "CARPET_RUNTIME_LICENSES: '${_pair}' is not name=path")
  endif()
  if(NOT EXISTS "${CMAKE_MATCH_2}")
    message(FATAL_ERROR "CARPET_RUNTIME_LICENSES: ${CMAKE_MATCH_2} (for ${CMAKE_MATCH_1}) does not exist")
  endif()
  carpet_copy_text("${CMAKE_MATCH_2}" "${CARPET_LICENSE_DIR}/licenses/${CMAKE_MATCH_1}")
endforeach()

# Every file above, for package steps to depend on.
file(GLOB_RECURSE CARPET_LICENSE_FILES LIST_DIRECTORIES false ${CARPET_LICENSE_DIR}/*)
