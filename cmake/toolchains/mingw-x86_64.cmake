# Cross build for 64-bit Windows (x86-64) with Debian's MinGW-w64 compilers
# (package mingw-w64). The same program as the 32-bit build; wine64 runs it,
# so the tests drive this one.
set(CARPET_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
