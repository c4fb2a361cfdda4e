# Shared by mingw-i686.cmake and mingw-x86_64.cmake, which set
# CARPET_MINGW_TRIPLE before including this.
set(CMAKE_SYSTEM_NAME Windows)
if(CARPET_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

# The win32 thread model: nothing here uses C++ threads, and the posix
# model would add a dependency on libwinpthread.
foreach(tool_lang C:gcc CXX:g++)
  string(REPLACE ":" ";" pair ${tool_lang})
  list(GET pair 0 lang)
  list(GET pair 1 driver)
  find_program(CMAKE_${lang}_COMPILER NAMES
    ${CARPET_MINGW_TRIPLE}-${driver}-win32 ${CARPET_MINGW_TRIPLE}-${driver} REQUIRED)
endforeach()
set(CMAKE_RC_COMPILER ${CARPET_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CARPET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked in with every program: the MinGW-w64 runtime and GCC's support and
# C++ libraries (GPL 3 with the GCC runtime library exception); their
# licences go into every download (cmake/CarpetLicenses.cmake).
set(CARPET_RUNTIME_LICENSES
  "mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-common/copyright"
  "gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright"
  "GPL-3.txt=/usr/share/common-licenses/GPL-3")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# The distribution has no SDL 1.2 for Windows: the build takes the one
# scripts/build-sdl.sh makes (the presets read it from
# CARPET_SDL_WINDOWS_X86 / CARPET_SDL_WINDOWS_X64).
get_property(_carpet_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _carpet_in_try_compile AND NOT CARPET_SDL_PREFIX)
  message(FATAL_ERROR "No SDL 1.2 for ${CARPET_MINGW_TRIPLE}: set CARPET_SDL_PREFIX to the "
    "prefix printed by scripts/build-sdl.sh ${CARPET_MINGW_TRIPLE}")
endif()
