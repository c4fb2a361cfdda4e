# Cross build for the GP2X handheld: its ARM920T core (ARMv4T, no floating
# point hardware) and Linux 2.4.25, which knows only the old ARM system call
# convention (swi 0x900000 + n). Compiler: Debian's gcc-arm-none-eabi; C
# library: dietlibc, built for the old ABI by scripts/build-gp2x-libc.sh;
# SDL 1.2 with the GP2X's framebuffer and button drivers, from
# scripts/build-sdl.sh gp2x, whose prefix (CARPET_SDL_PREFIX; the preset
# takes it from the environment variable CARPET_SDL_GP2X) also holds that C
# library under libc/. Programs are linked fully static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

# The one home of the code generation flags; scripts/build-gp2x-libc.sh and
# scripts/build-sdl.sh read this line too. apcs-gnu is the old ABI's
# procedure call standard and data layout (long long aligned to 4 bytes,
# enums of 4 bytes), which the kernel's structures follow; it also leaves
# __ARM_EABI__ undefined, so dietlibc makes old-ABI system calls.
set(CARPET_GP2X_CPU_FLAGS "-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft -mabi=apcs-gnu")

find_program(CMAKE_C_COMPILER arm-none-eabi-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER arm-none-eabi-g++ REQUIRED)

# The toolchain file runs again for every try_compile.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARPET_SDL_PREFIX)
if(NOT CARPET_SDL_PREFIX OR NOT EXISTS "${CARPET_SDL_PREFIX}/libc/lib/libc.a")
  message(FATAL_ERROR "Set CARPET_SDL_PREFIX (the preset takes it from the environment variable "
    "CARPET_SDL_GP2X) to the prefix printed by scripts/build-sdl.sh gp2x "
    "(now: '${CARPET_SDL_PREFIX}')")
endif()
set(CARPET_GP2X_LIBC "${CARPET_SDL_PREFIX}/libc")
# libgcc as the compiler picks it for these flags (its ARMv4T build).
separate_arguments(_gp2x_cpu UNIX_COMMAND "${CARPET_GP2X_CPU_FLAGS}")
execute_process(COMMAND ${CMAKE_C_COMPILER} ${_gp2x_cpu} -print-libgcc-file-name
  OUTPUT_VARIABLE CARPET_GP2X_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CMAKE_FIND_ROOT_PATH "${CARPET_GP2X_LIBC}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# dietlibc's headers instead of newlib's (the compiler's own).
# C++: no exceptions, no run-time type information and no thread-safe
# statics, which would need libstdc++ and libsupc++ (built for newlib); the
# C++ start-up comes from the C library's prefix (cxx_start.cpp).
set(CMAKE_C_FLAGS_INIT "${CARPET_GP2X_CPU_FLAGS} -nostdinc -isystem ${CARPET_GP2X_LIBC}/include")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -fno-exceptions -fno-rtti -fno-threadsafe-statics")

# Linked by hand: dietlibc's start code, the C++ start-up (which the start
# code reaches through --wrap=main), then after the program's objects the C
# library, its maths and libgcc, in one group as they refer to each other.
# --no-warn-mismatch: libgcc comes with the compiler, built for the EABI,
# and its objects carry the EABI flag in their ELF headers while ours carry
# the old ABI's; the linker refuses to mix the two without it. The
# functions taken from libgcc (division, soft-float arithmetic) pass only
# ints and doubles in registers, where both conventions agree.
# -z noexecstack: libgcc's assembly objects carry no stack note, and the
# stack needs no execute permission (Linux 2.4 ignores the note anyway).
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -nostdlib -Wl,--no-warn-mismatch -Wl,--wrap=main -Wl,-z,noexecstack -L${CARPET_GP2X_LIBC}/lib ${CARPET_GP2X_LIBC}/lib/start.o")
set(CMAKE_C_STANDARD_LIBRARIES
  "-Wl,--start-group ${CARPET_GP2X_LIBC}/lib/libcarpet-rt.a ${CARPET_GP2X_LIBC}/lib/libc.a ${CARPET_GP2X_LIBC}/lib/libm.a ${CARPET_GP2X_LIBGCC} -Wl,--end-group")
set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_C_STANDARD_LIBRARIES}")

# Linked in with every program: dietlibc (GPL 2 or later, which then
# covers the program as a whole) and libgcc (GPL 3 with the GCC runtime
# library exception; Debian's gcc-arm-none-eabi refers to the gcc package's
# copyright file for it); their licences go into the GP2X zip.
set(CARPET_RUNTIME_LICENSES
  "dietlibc.txt=${CARPET_GP2X_LIBC}/share/doc/dietlibc/COPYING"
  "dietlibc-SOURCE.txt=${CARPET_GP2X_LIBC}/share/doc/dietlibc/SOURCE"
  "gcc-runtime.txt=/usr/share/doc/gcc-12-base/copyright"
  "GPL-3.txt=/usr/share/common-licenses/GPL-3")

# Lets CTest and custom commands run target programs on this machine: an
# ARMv4T core, reporting the GP2X's kernel version.
find_program(CARPET_QEMU_ARM qemu-arm)
if(CARPET_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CARPET_QEMU_ARM} -cpu ti925t -r 2.4.25)
endif()
