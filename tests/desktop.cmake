# Desktop viewer: unit tests of its key bindings and frame step on SDL's
# dummy driver, and the tools of the end-to-end tests (tests/stages).
carpet_add_test(test_desktop SOURCES test_desktop.cpp LIBS carpet_desktop_view)
# The desktop program's mouse and full-screen layer, and full screen's
# geometry and scaling.
carpet_add_test(test_desktop_window SOURCES test_window.cpp test_present.cpp
  LIBS carpet_desktop_window carpet_png)
target_include_directories(test_desktop_window SYSTEM PRIVATE ${CARPET_STB_INCLUDE_DIR})
# Saving the picture as a PNG; decoded with stb_image from the same package
# as the encoder.
if(NOT WIN32)
  carpet_add_test(test_save SOURCES test_save.cpp LIBS carpet_desktop_window)
  target_include_directories(test_save SYSTEM PRIVATE ${CARPET_STB_INCLUDE_DIR})
  # The same over stand-ins of the file primitives (defined in the test), so
  # a name can be taken by another saver at the moment of the move.
  carpet_add_test(test_save_race SOURCES test_save_race.cpp LIBS carpet_desktop_save)
endif()

# Tools of the end-to-end tests (tests/stages/test_desktop.py and
# test_desktop_view.py), which need an X server, LD_PRELOAD and the host's
# tools, so only a native Linux build has them.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  # Preloaded, makes SDL_SetVideoMode fail with a given error.
  add_library(fail_video_mode SHARED tools/fail_video_mode.cpp)
  target_compile_features(fail_video_mode PRIVATE cxx_std_17)
  target_link_libraries(fail_video_mode PRIVATE SDL::SDL)
  # Prints the error SDL_Init(SDL_INIT_VIDEO) fails with in its environment.
  add_executable(sdl_init_error tools/sdl_init_error.cpp)
  target_link_libraries(sdl_init_error PRIVATE SDL::SDL)
  # Closes a window the way a window manager's close button does.
  find_package(X11 REQUIRED)
  add_executable(x_close_window tools/x_close_window.cpp)
  target_compile_features(x_close_window PRIVATE cxx_std_17)
  target_link_libraries(x_close_window PRIVATE X11::X11)
endif()
