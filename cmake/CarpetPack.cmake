# Reproducible downloads: the same sources give the same files, byte for
# byte, whenever and wherever they are built. Included from the top level,
# after CarpetSDL (which defines carpet_cxx98).
#
# CARPET_PACK_MTIME is the one date every download carries: the time of the
# top-level CMakeLists.txt, which in a source tarball made with git archive
# (scripts/release.sh) is the commit's time.
#
# carpet_pack_command(<var> <archive> <folder>) sets <var> to the COMMAND
# arguments for add_custom_command that pack <folder> into <archive> (a .zip
# or a .tar.gz, by its name) with tools/pack-folder.py: sorted entries, owned
# by root, every one dated CARPET_PACK_MTIME.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt CARPET_PACK_MTIME "%s" UTC)
set(CARPET_PACK_TOOL ${PROJECT_SOURCE_DIR}/tools/pack-folder.py)

function(carpet_pack_command var archive folder)
  set(${var} COMMAND Python3::Interpreter ${CARPET_PACK_TOOL}
    --mtime ${CARPET_PACK_MTIME} ${archive} ${folder} PARENT_SCOPE)
endfunction()

# The folder a build happens in reaches the programs through debug
# information (and from there the GNU build id, which a stripped program
# keeps) and __FILE__. With CARPET_REPRODUCIBLE (the presets of the
# downloads turn it on) the compiler writes every path under the source
# folder (the build folders are in it too) relative to it. Off elsewhere:
# a debugger finds the sources of a native build by their full paths. An
# interface target rather than a global flag: the programs' sources get it
# through carpet_cxx98, which every one of them links. Older compilers (a
# handheld SDK's) may know only the debug-information half of the option,
# or neither.
option(CARPET_REPRODUCIBLE "Write source paths relative to the source folder into the programs" OFF)
add_library(carpet_build_paths INTERFACE)
if(CARPET_REPRODUCIBLE)
  include(CheckCXXCompilerFlag)
  set(_map "${PROJECT_SOURCE_DIR}/=")
  check_cxx_compiler_flag("-ffile-prefix-map=${_map}" CARPET_HAS_FILE_PREFIX_MAP)
  if(CARPET_HAS_FILE_PREFIX_MAP)
    target_compile_options(carpet_build_paths INTERFACE "-ffile-prefix-map=${_map}")
  else()
    check_cxx_compiler_flag("-fdebug-prefix-map=${_map}" CARPET_HAS_DEBUG_PREFIX_MAP)
    if(CARPET_HAS_DEBUG_PREFIX_MAP)
      target_compile_options(carpet_build_paths INTERFACE "-fdebug-prefix-map=${_map}")
    else()
      message(WARNING "CARPET_REPRODUCIBLE: ${CMAKE_CXX_COMPILER} maps no paths; "
        "builds in different folders may differ")
    endif()
  endif()
endif()
target_link_libraries(carpet_cxx98 INTERFACE carpet_build_paths)
