# Handheld tests: the entropy pool the handheld stirs every frame, the
# handheld front end driven by SDL events, and the real carpet_handheld.

carpet_add_test(test_pool SOURCES test_pool.cpp LIBS carpet_core)
carpet_add_test(test_handheld SOURCES test_handheld.cpp LIBS carpet_handheld_view)

# The end-to-end tests (tests/stages/test_handheld.py) run the real program
# with a preloaded library, in a private mount namespace, so only a native
# Linux build has their tools.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  # Put in the menu program's place; records how it was started.
  add_executable(menu_standin tools/menu_standin.cpp)
  target_compile_features(menu_standin PRIVATE cxx_std_17)
endif()
