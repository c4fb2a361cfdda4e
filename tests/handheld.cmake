# Handheld tests: the entropy pool the handheld stirs every frame, the
# handheld front end driven by SDL events, and the real carpet_handheld.

carpet_add_test(test_pool SOURCES test_pool.cpp LIBS carpet_core)
carpet_add_test(test_handheld SOURCES test_handheld.cpp LIBS carpet_handheld_view)

# The end-to-end tests run the real program with a preloaded library, in a
# private mount namespace, so only a native Linux build has them.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  # Put in the menu program's place; records how it was started.
  add_executable(menu_standin tools/menu_standin.cpp)
  target_compile_features(menu_standin PRIVATE cxx_std_17)

  set(handheld_e2e_env
    "CARPET_HANDHELD=$<TARGET_FILE:carpet_handheld>"
    "RENDER_REFERENCE=$<TARGET_FILE:render_reference>"
    "SDL_SPY=$<TARGET_FILE:sdl_spy>"
    "MENU_STANDIN=$<TARGET_FILE:menu_standin>"
    "SIGNAL_STRESS=$<TARGET_FILE:signal_stress>")
  if(TARGET sdl_init_error)
    list(APPEND handheld_e2e_env "SDL_INIT_ERROR=$<TARGET_FILE:sdl_init_error>")
  endif()
  foreach(case first_picture quit_without_menu quit_starts_menu init_failure video_mode_failure
      signal_stress memcheck)
    add_test(NAME handheld_e2e_${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/handheld.sh ${case})
    set_tests_properties(handheld_e2e_${case} PROPERTIES
      LABELS e2e
      TIMEOUT 180
      SKIP_RETURN_CODE 77
      ENVIRONMENT "${handheld_e2e_env};E2E_WORK=${CMAKE_CURRENT_BINARY_DIR}/e2e/handheld_${case}")
  endforeach()
endif()
