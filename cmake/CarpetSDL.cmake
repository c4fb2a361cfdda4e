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

# Sources under src/ stay C++98 so that old handheld SDK compilers take them.
add_library(carpet_cxx98 INTERFACE)
target_compile_features(carpet_cxx98 INTERFACE cxx_std_98)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(carpet_cxx98 INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-std=c++98 -pedantic-errors -Wall -Wextra>)
endif()
