# Provides the imported target SDL::SDL for SDL 1.2.
# Native builds take the distribution's shared library through CMake's own
# FindSDL. A cross build may instead name a tree made by
# scripts/build-sdl.sh with CARPET_SDL_PREFIX; its static library then
# comes with the system libraries it needs and, where there is one, the
# SDLmain entry shim.
set(CARPET_SDL_PREFIX "" CACHE PATH "SDL 1.2 install prefix for cross builds (empty: the system's)")

if(EMSCRIPTEN)
  # Emscripten brings its own SDL 1.2 (headers on its default include path,
  # the library linked in by default): the target only stands for it.
  add_library(SDL::SDL INTERFACE IMPORTED)
elseif(CARPET_SDL_PREFIX)
  include(${CMAKE_CURRENT_LIST_DIR}/CarpetSDLPrefix.cmake)
else()
  find_package(SDL 1.2 REQUIRED)
  if(NOT TARGET SDL::SDL)
    add_library(SDL::SDL INTERFACE IMPORTED)
    target_include_directories(SDL::SDL INTERFACE ${SDL_INCLUDE_DIRS})
    target_link_libraries(SDL::SDL INTERFACE ${SDL_LIBRARIES})
  endif()
endif()

# Sources under src/ are C++98 and use nothing of the C++ library's
# (docs/architecture.md says why). This is the one place that holds them
# to it: every target under src/ links carpet_cxx98. CARPET_WERROR (on in
# the native and asan presets, which the tests build) makes any warning an
# error too; the downloads' presets leave it off, so that a newer compiler's
# new warning never stops a release build.
option(CARPET_WERROR "Warnings in the sources under src/ are errors" OFF)
add_library(carpet_cxx98 INTERFACE)
target_compile_features(carpet_cxx98 INTERFACE cxx_std_98)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(carpet_cxx98 INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-std=c++98 -pedantic-errors -Wall -Wextra $<$<BOOL:${CARPET_WERROR}>:-Werror>>)
endif()
