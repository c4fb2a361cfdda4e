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
