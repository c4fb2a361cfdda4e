# carpet_render: its parts that do not draw (the command line, the film's
# path, the strip scheduler, the outputs, progress).
carpet_add_test(test_render_parts SOURCES test_render_parts.cpp LIBS carpet_render_parts)
# Its pictures: strips, the desktop's picture at 640x480, posters and other
# shapes, at the start and 3^40 deep.
carpet_add_test(test_render_draw SOURCES test_render_draw.cpp LIBS carpet_render_lib)
# The man page's OPTIONS are the program's --help (tools/render_man.py); the
# target `render_man` writes them again.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME render_man_options
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/render_man.py
      --program $<TARGET_FILE:carpet_render> --root ${PROJECT_SOURCE_DIR} --check)
  set_tests_properties(render_man_options PROPERTIES LABELS unit)
  add_custom_target(render_man
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/render_man.py
      --program $<TARGET_FILE:carpet_render> --root ${PROJECT_SOURCE_DIR}
    DEPENDS carpet_render
    COMMENT "Writing carpet_render's options into its man page"
    VERBATIM)
endif()
