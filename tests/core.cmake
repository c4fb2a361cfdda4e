# Core: the carpet renderer on real SDL surfaces, and the random range helpers.
carpet_add_test(carpet_render_test SOURCES test_carpet.cpp LIBS carpet_core carpet_model)
carpet_add_test(carpet_rand_test SOURCES test_rand.cpp LIBS carpet_core)
