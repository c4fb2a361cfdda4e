# carpet_pack_command(<var> <archive> <folder>) sets <var> to the COMMAND
# arguments for add_custom_command that pack <folder> into <archive> (a .zip
# or a .tar.gz, by its name) with tools/pack-folder.py: sorted entries, owned
# by root, every one dated like the top-level CMakeLists.txt (in a source
# tarball made with git archive: the commit's time), so the same sources
# give the same download, byte for byte. Included from the top level.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt CARPET_PACK_MTIME "%s" UTC)
set(CARPET_PACK_TOOL ${PROJECT_SOURCE_DIR}/tools/pack-folder.py)

function(carpet_pack_command var archive folder)
  set(${var} COMMAND Python3::Interpreter ${CARPET_PACK_TOOL}
    --mtime ${CARPET_PACK_MTIME} ${archive} ${folder} PARENT_SCOPE)
endfunction()
