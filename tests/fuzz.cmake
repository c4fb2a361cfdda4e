# Fuzz programs: the renderer against the tests' models, the two view
# modules under arbitrary event sequences, and explore's link text. The fuzz preset (clang, with every
# target built for libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# builds them as libFuzzer programs; tests/stages/test_fuzz.py runs them. Every
# other native preset replays each one's seed corpus and saved findings
# (fuzz/corpus/NAME, fuzz/regressions/NAME) as a unit test.

add_library(carpet_fuzz_support STATIC
  fuzz/FuzzSupport.cpp fuzz/FuzzEvents.cpp fuzz/ViewReference.cpp)
target_include_directories(carpet_fuzz_support PUBLIC fuzz)
target_compile_features(carpet_fuzz_support PUBLIC cxx_std_17)
target_link_libraries(carpet_fuzz_support PUBLIC carpet_core)

# carpet_add_fuzz(NAME LIBS libs...): fuzz/NAME.cpp as the libFuzzer program
# NAME (fuzz preset), or as NAME_regressions, a unit test replaying its saved
# inputs (other presets).
function(carpet_add_fuzz name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  if(CARPET_FUZZ)
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE carpet_fuzz_support ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(CARPET_TESTS)
    add_executable(${name}_regressions fuzz/${name}.cpp fuzz/replay_main.cpp)
    target_link_libraries(${name}_regressions PRIVATE carpet_fuzz_support ${F_LIBS})
    add_test(NAME ${name}_regressions
      COMMAND ${name}_regressions
        ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}
        ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name})
    set_tests_properties(${name}_regressions PROPERTIES
      LABELS unit
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endif()
endfunction()

carpet_add_fuzz(fuzz_render LIBS carpet_model)
carpet_add_fuzz(fuzz_explore_text LIBS carpet_explore)
if(CARPET_DESKTOP)
  carpet_add_fuzz(fuzz_desktop LIBS carpet_model carpet_desktop_view)
endif()
if(CARPET_HANDHELD)
  carpet_add_fuzz(fuzz_handheld LIBS carpet_handheld_view)
endif()
