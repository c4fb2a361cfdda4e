# Core: the carpet renderer on real SDL surfaces, the random range helpers,
# the view's pan and resize arithmetic, and the pointer gesture rule.
carpet_add_test(carpet_render_test SOURCES test_carpet.cpp LIBS carpet_core carpet_model)
carpet_add_test(carpet_rand_test SOURCES test_rand.cpp LIBS carpet_core)
carpet_add_test(test_view SOURCES test_view.cpp LIBS carpet_core)
carpet_add_test(test_gesture SOURCES test_gesture.cpp LIBS carpet_core)
# Termination signals as a quit request: which dispositions are taken over.
if(NOT WIN32)
  find_package(Threads REQUIRED)
  carpet_add_test(test_quit_signal SOURCES test_quit_signal.cpp LIBS carpet_core Threads::Threads)
endif()
# Explore: the deep view's arithmetic, the expansion rule, colours by path and
# whole pictures.
carpet_add_test(test_explore SOURCES test_explore.cpp LIBS carpet_explore)
# Explore's drawing into targets: strips, surfaces, other sizes, two threads.
find_package(Threads REQUIRED)
carpet_add_test(test_explore_draw SOURCES test_explore_draw.cpp LIBS carpet_explore Threads::Threads)
# Drags, pinches and the wheel on an explore view.
carpet_add_test(test_explore_gesture SOURCES test_explore_gesture.cpp LIBS carpet_explore)

# dietlibc's rand_r as the GP2X program's C library has it: the new
# lib/rand_r.c of packaging/gp2x/dietlibc/04-rand-r-without-division.patch
# (whose one hunk spans the whole file, so its context and added lines are
# the file), compiled natively with rand_r renamed, against the division
# algorithm it replaces. Rewritten whenever the patch changes.
set(_rand_patch ${PROJECT_SOURCE_DIR}/packaging/gp2x/dietlibc/04-rand-r-without-division.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_rand_patch})
file(READ ${_rand_patch} _text)
# One list element a line: the code's own ; [ ] are kept out of the way.
string(REPLACE ";" "<SEMI>" _text "${_text}")
string(REPLACE "[" "<LB>" _text "${_text}")
string(REPLACE "]" "<RB>" _text "${_text}")
string(REPLACE "\n" ";" _lines "${_text}")
set(_state start)
set(_file "")
set(_want -1)
foreach(_line IN LISTS _lines)
  if(_state STREQUAL "start" AND _line STREQUAL "+++ b/lib/rand_r.c")
    set(_state header)
  elseif(_state STREQUAL "header")
    if(NOT _line MATCHES "^@@ -1,[0-9]+ \\+1,([0-9]+) @@$")
      message(FATAL_ERROR "${_rand_patch}: lib/rand_r.c's hunk does not start at line 1: ${_line}")
    endif()
    set(_want ${CMAKE_MATCH_1})
    set(_count 0)
    set(_state body)
  elseif(_state STREQUAL "body")
    if(_line MATCHES "^[ +](.*)$")
      string(APPEND _file "${CMAKE_MATCH_1}\n")
      math(EXPR _count "${_count} + 1")
    elseif(NOT _line MATCHES "^-")
      break()
    endif()
  endif()
endforeach()
if(NOT _want EQUAL -1 AND NOT _count EQUAL _want)
  message(FATAL_ERROR "${_rand_patch}: ${_count} lines of the new lib/rand_r.c, its hunk says ${_want}")
elseif(_want EQUAL -1)
  message(FATAL_ERROR "${_rand_patch}: no hunk for lib/rand_r.c")
endif()
string(REPLACE "<SEMI>" ";" _file "${_file}")
string(REPLACE "<LB>" "[" _file "${_file}")
string(REPLACE "<RB>" "]" _file "${_file}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dietlibc_rand_r.c CONTENT "${_file}" @ONLY)
add_library(dietlibc_rand_r STATIC ${CMAKE_CURRENT_BINARY_DIR}/dietlibc_rand_r.c)
target_compile_definitions(dietlibc_rand_r PRIVATE rand_r=dietlibc_rand_r)
carpet_add_test(test_dietlibc_rand SOURCES test_dietlibc_rand.cpp LIBS dietlibc_rand_r)

# PNG files: rows written, decoded again (stb_image, and the module's
# reader), the view chunk, refusals.
if(TARGET carpet_png AND CARPET_STB_INCLUDE_DIR AND NOT WIN32)
  find_package(ZLIB REQUIRED)
  carpet_add_test(test_png SOURCES test_png.cpp LIBS carpet_png ZLIB::ZLIB)
  target_include_directories(test_png SYSTEM PRIVATE ${CARPET_STB_INCLUDE_DIR})
endif()
