# carpet_render: its parts that do not draw (the command line, the film's
# path, the strip scheduler, the outputs, progress).
carpet_add_test(test_render_parts SOURCES test_render_parts.cpp LIBS carpet_render_parts)
# Its pictures: strips, the desktop's picture at 640x480, posters and other
# shapes, at the start and 3^40 deep.
carpet_add_test(test_render_draw SOURCES test_render_draw.cpp LIBS carpet_render_lib)
