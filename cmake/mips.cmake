# Cross build for 32-bit big-endian MIPS. The defaults are Debian's toolchain; for another, such as a soft-float one:
#
#   cmake --preset mips -DZBUE_CROSS_PREFIX=/opt/sdk/bin/mips-linux-musl- -DZBUE_CROSS_SYSROOT=/opt/sdk/sysroot

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(ZBUE_CROSS_PREFIX mips-linux-gnu- CACHE STRING "What stands before g++ in the cross compiler's name")
set(ZBUE_CROSS_SYSROOT "" CACHE PATH "The target's root directory; empty for Debian's toolchain")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZBUE_CROSS_PREFIX ZBUE_CROSS_SYSROOT)

set(CMAKE_CXX_COMPILER ${ZBUE_CROSS_PREFIX}g++)
# This processor has no 64-bit atomic instructions.
set(CMAKE_CXX_STANDARD_LIBRARIES -latomic)

if(ZBUE_CROSS_SYSROOT)
  set(CMAKE_SYSROOT ${ZBUE_CROSS_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${ZBUE_CROSS_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
else()
  set(CMAKE_FIND_ROOT_PATH /usr/mips-linux-gnu)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips -L ${CMAKE_FIND_ROOT_PATH})
