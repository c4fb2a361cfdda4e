# Cross build for 32-bit Windows (x86) with Debian's MinGW-w64 compilers
# (package mingw-w64). The programs link libgcc and libstdc++ statically so
# that they need no MinGW runtime DLLs beside them.
set(CARPET_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
