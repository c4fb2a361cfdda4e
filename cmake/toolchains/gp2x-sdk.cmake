# Cross build with a GP2X SDK (for example Open2x's arm-open2x-linux
# toolchain), whose compilers, C library and SDL 1.2 match the device.
#
#   CARPET_SDK_PREFIX   compiler prefix, a bare one found on PATH or a full
#                       path: "arm-open2x-linux-" or
#                       "/opt/open2x/gcc-4.1.1-glibc-2.3.6/bin/arm-open2x-linux-"
#   CARPET_SDK_SYSROOT  the SDK's target root (holding usr/include, usr/lib)
#   CARPET_SDL_PREFIX   where SDL 1.2 is (include/SDL/SDL.h, lib/libSDL.a,
#                       bin/sdl-config); defaults to the sysroot's usr
#   CARPET_RUNTIME_LICENSES
#                       the licence texts of the SDK's runtime libraries
#                       that are linked into the program (C library, C++
#                       library, compiler support), as name=path pairs
#                       separated by ";", e.g.
#                       "glibc.txt=/opt/open2x/doc/glibc-COPYING.LIB;
#                        gcc-runtime.txt=/opt/open2x/doc/gcc-COPYING.RUNTIME"
#                       (the preset takes it from the environment variable
#                       CARPET_SDK_RUNTIME_LICENSES). Each file goes into the
#                       GP2X zip as licenses/<name>; without them the
#                       program is built but not the zip
#                       (cmake/CarpetHandheldPackage.cmake).
#
# Programs link statically when the SDK has static libraries (the usual
# case for the GP2X, whose firmware carries few shared libraries).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CARPET_SDK_PREFIX "" CACHE STRING "Compiler prefix of the handheld SDK")
if(NOT CARPET_SDK_PREFIX)
  set(CARPET_SDK_PREFIX "arm-open2x-linux-" CACHE STRING "Compiler prefix of the handheld SDK" FORCE)
endif()
set(CARPET_SDK_SYSROOT "" CACHE PATH "Target root of the handheld SDK")
# Toolchain files run again for every try_compile; the cache variables
# have to reach those runs too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARPET_SDK_PREFIX CARPET_SDK_SYSROOT CARPET_SDL_PREFIX)

if(NOT CARPET_SDK_SYSROOT OR NOT IS_DIRECTORY "${CARPET_SDK_SYSROOT}")
  message(FATAL_ERROR "Set CARPET_SDK_SYSROOT to the handheld SDK's target root "
    "(now: '${CARPET_SDK_SYSROOT}')")
endif()

find_program(CMAKE_C_COMPILER ${CARPET_SDK_PREFIX}gcc)
find_program(CMAKE_CXX_COMPILER ${CARPET_SDK_PREFIX}g++)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "No ${CARPET_SDK_PREFIX}gcc / ${CARPET_SDK_PREFIX}g++: "
    "put the SDK's bin folder on PATH or give CARPET_SDK_PREFIX as a full path")
endif()

set(CMAKE_SYSROOT "${CARPET_SDK_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${CARPET_SDK_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A plain variable, not a cache entry, so that it follows the sysroot when
# that changes; CARPET_SDL_PREFIX given on the command line wins.
if(NOT CARPET_SDL_PREFIX)
  set(CARPET_SDL_PREFIX "${CARPET_SDK_SYSROOT}/usr")
endif()

# The ARM920T core: ARMv4T, no hardware floating point.
set(CMAKE_C_FLAGS_INIT "-march=armv4t -mtune=arm920t")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -mtune=arm920t")
if(EXISTS "${CARPET_SDK_SYSROOT}/usr/lib/libc.a" OR EXISTS "${CARPET_SDK_SYSROOT}/lib/libc.a")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
