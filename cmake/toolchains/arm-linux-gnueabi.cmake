# Cross build for ARM Linux with Debian's cross compilers (package
# g++-arm-linux-gnueabi): EABI, soft float, Debian armel's ARMv5TE baseline
# with its C library (which wants Linux 3.2 or later). Programs are linked
# fully static, so they run as they are on such a device, whatever C
# library it has, and under qemu-arm without a target root. The GP2X itself
# (ARM920T, i.e. ARMv4T, Linux 2.4 without the EABI) has a toolchain of its
# own: see gp2x.cmake.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CARPET_ARM_TRIPLE arm-linux-gnueabi)
find_program(CMAKE_C_COMPILER ${CARPET_ARM_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER ${CARPET_ARM_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${CARPET_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Linked in with every program: glibc (LGPL 2.1) and GCC's support and C++
# libraries (GPL 3 with the GCC runtime library exception); their licences
# go into every download (cmake/CarpetLicenses.cmake).
set(CARPET_RUNTIME_LICENSES
  "glibc.txt=/usr/share/doc/libc6-dev-armel-cross/copyright"
  "gcc-runtime.txt=/usr/share/doc/libstdc++6-armel-cross/copyright"
  "LGPL-2.1.txt=/usr/share/common-licenses/LGPL-2.1"
  "GPL-3.txt=/usr/share/common-licenses/GPL-3")

# Lets CTest and custom commands run target programs on this machine.
find_program(CARPET_QEMU_ARM qemu-arm)
if(CARPET_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CARPET_QEMU_ARM})
endif()

# SDL comes from scripts/build-sdl.sh arm-linux-gnueabi: the distribution's
# SDL is for the build machine, not for ARM.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARPET_SDL_PREFIX)
if(NOT CARPET_SDL_PREFIX)
  message(FATAL_ERROR "Set CARPET_SDL_PREFIX (the preset takes it from the environment "
    "variable CARPET_SDL_ARM) to the prefix printed by scripts/build-sdl.sh arm-linux-gnueabi")
endif()
