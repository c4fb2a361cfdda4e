# Handheld tests: the entropy pool the handheld stirs every frame, the
# handheld front end driven by SDL events, and the real carpet_handheld.

carpet_add_test(test_pool SOURCES test_pool.cpp LIBS carpet_core)
carpet_add_test(test_handheld SOURCES test_handheld.cpp LIBS carpet_handheld_view)
