# SDL::SDL for SDL 1.2 (normally static) installed under CARPET_SDL_PREFIX (a tree
# made by scripts/build-sdl.sh, or a handheld SDK's sysroot/usr).
#
# The libraries SDL itself needs come from the prefix's sdl-config
# (--static-libs), in the order it gives them, so a build configured with
# other drivers still links. SDL's own archives are named by full path so
# the static library is taken even where an import library (libSDL.dll.a)
# sits beside it. On Windows the link line also carries the SDLmain entry
# shim (WinMain, which calls the program's main, renamed SDL_main by
# SDL.h) before libSDL.a, as SDL's link order requires. -mwindows is left
# to each executable (WIN32_EXECUTABLE), so tools can stay console programs.

set(_sdl_prefix "${CARPET_SDL_PREFIX}")
set(_sdl_lib "${_sdl_prefix}/lib/libSDL.a")
set(_sdl_main_lib "${_sdl_prefix}/lib/libSDLmain.a")
if(NOT EXISTS "${_sdl_lib}" AND EXISTS "${_sdl_prefix}/lib/libSDL.so")
  # Some handheld SDKs ship SDL as a shared library only.
  set(_sdl_lib "${_sdl_prefix}/lib/libSDL.so")
endif()
if(NOT EXISTS "${_sdl_prefix}/include/SDL/SDL.h" OR NOT EXISTS "${_sdl_lib}")
  message(FATAL_ERROR "CARPET_SDL_PREFIX=${_sdl_prefix} holds no SDL 1.2 "
    "(include/SDL/SDL.h and lib/libSDL.a); make one with scripts/build-sdl.sh TRIPLE")
endif()

# sdl-config is a shell script; it runs on the build machine whatever the
# target is.
set(_sdl_flags "")
if(EXISTS "${_sdl_prefix}/bin/sdl-config")
  execute_process(COMMAND sh "${_sdl_prefix}/bin/sdl-config" --static-libs
    OUTPUT_VARIABLE _sdl_flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _sdl_rc)
  if(NOT _sdl_rc EQUAL 0)
    message(FATAL_ERROR "${_sdl_prefix}/bin/sdl-config --static-libs failed")
  endif()
  separate_arguments(_sdl_flags UNIX_COMMAND "${_sdl_flags}")
elseif(WIN32)
  set(_sdl_flags -lmingw32 -lSDLmain -lSDL -luser32 -lgdi32 -lwinmm -ldxguid)
else()
  set(_sdl_flags -lSDL -lpthread -lm)
endif()

set(_sdl_link "")
foreach(_f IN LISTS _sdl_flags)
  if(_f STREQUAL "-lSDL")
    list(APPEND _sdl_link "${_sdl_lib}")
  elseif(_f STREQUAL "-lSDLmain")
    if(EXISTS "${_sdl_main_lib}")
      list(APPEND _sdl_link "${_sdl_main_lib}")
    endif()
  elseif(_f MATCHES "^-l(.+)$")
    # -lpthread appears twice in SDL's list; once is enough for ld.
    if(NOT _f IN_LIST _sdl_link)
      list(APPEND _sdl_link "${_f}")
    endif()
  elseif(_f MATCHES "^-L" OR _f STREQUAL "-mwindows")
    # Search paths point where SDL was configured (meaningless for a
    # relocated SDK sysroot); the archives are named by full path instead.
  else()
    list(APPEND _sdl_link "${_f}")
  endif()
endforeach()
if(NOT _sdl_lib IN_LIST _sdl_link)
  list(APPEND _sdl_link "${_sdl_lib}")
endif()

add_library(SDL::SDL INTERFACE IMPORTED)
set_target_properties(SDL::SDL PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_sdl_prefix}/include/SDL"
  INTERFACE_LINK_LIBRARIES "${_sdl_link}")
message(STATUS "SDL 1.2 from ${_sdl_prefix}: ${_sdl_link}")

# zlib and libpng, static, in the same prefix (scripts/build-sdl.sh builds
# them there with scripts/build-png.sh for the Windows and ARM Linux
# targets). Naming the files here makes CMake's FindZLIB and FindPNG take
# them instead of searching the toolchain's root, so find_package(PNG)
# gives PNG::PNG and ZLIB::ZLIB over these archives.
if(EXISTS "${_sdl_prefix}/lib/libpng16.a" AND EXISTS "${_sdl_prefix}/lib/libz.a"
    AND EXISTS "${_sdl_prefix}/include/png.h" AND EXISTS "${_sdl_prefix}/include/zlib.h")
  set(ZLIB_INCLUDE_DIR "${_sdl_prefix}/include" CACHE PATH "zlib's headers (from CARPET_SDL_PREFIX)" FORCE)
  set(ZLIB_LIBRARY "${_sdl_prefix}/lib/libz.a" CACHE FILEPATH "zlib (from CARPET_SDL_PREFIX)" FORCE)
  set(PNG_PNG_INCLUDE_DIR "${_sdl_prefix}/include" CACHE PATH "libpng's headers (from CARPET_SDL_PREFIX)" FORCE)
  set(PNG_LIBRARY "${_sdl_prefix}/lib/libpng16.a" CACHE FILEPATH "libpng (from CARPET_SDL_PREFIX)" FORCE)
  message(STATUS "zlib and libpng from ${_sdl_prefix}")
else()
  message(STATUS "${_sdl_prefix} holds no zlib and libpng: scripts/build-png.sh TRIPLE PREFIX builds them there")
endif()
