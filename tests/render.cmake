# carpet_render: its parts that do not draw (the command line, the film's
# path, the strip scheduler, the outputs, progress).
carpet_add_test(test_render_parts SOURCES test_render_parts.cpp LIBS carpet_render_parts)
