# stb_image, the PNG decoder the tests read saved pictures back with: a
# header of Debian's libstb-dev, independent of the libpng the programs
# write PNG with. Only the tests use it; no program compiles it in.
#
#   CARPET_STB_INCLUDE_DIR   the folder holding stb_image.h
# Included from the top level when the tests are built.
find_path(CARPET_STB_INCLUDE_DIR stb_image.h
  PATHS /usr/include PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH)
if(NOT CARPET_STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb_image.h was not found: install libstb-dev")
endif()
