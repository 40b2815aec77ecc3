# Cross build for 32-bit big-endian MIPS. The defaults are Debian's toolchain; for another, such as a soft-float one:
#
#   cmake --preset mips -DZBUE_CROSS_PREFIX=/opt/sdk/bin/mips-linux-musl- -DZBUE_CROSS_SYSROOT=/opt/sdk/sysroot
#
# With Debian's toolchain, mbedtls 3 and LZ4 come from build/third-party/mips, which scripts/third-party builds with
# this file; an SDK brings its own in its sysroot, and -DZBUE_MBEDTLS_MAJOR= takes its mbedtls of any version.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(ZBUE_CROSS_PREFIX mips-linux-gnu- CACHE STRING "What stands before gcc and g++ in the cross compilers' names")
set(ZBUE_CROSS_SYSROOT "" CACHE PATH "The target's root directory; empty for Debian's toolchain")
if(ZBUE_CROSS_SYSROOT)
  set(third_party "")
else()
  cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE third_party)
  cmake_path(APPEND third_party .. build third-party mips)
  cmake_path(NORMAL_PATH third_party)
endif()
set(ZBUE_CROSS_THIRD_PARTY "${third_party}" CACHE PATH "Where further libraries for the target are installed")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZBUE_CROSS_PREFIX ZBUE_CROSS_SYSROOT ZBUE_CROSS_THIRD_PARTY)

set(CMAKE_C_COMPILER ${ZBUE_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${ZBUE_CROSS_PREFIX}g++)
# This processor has no 64-bit atomic instructions.
set(CMAKE_CXX_STANDARD_LIBRARIES -latomic)

if(ZBUE_CROSS_SYSROOT)
  set(CMAKE_SYSROOT ${ZBUE_CROSS_SYSROOT})
  set(target_root ${ZBUE_CROSS_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
else()
  set(target_root /usr/mips-linux-gnu)
endif()
# The further libraries are searched first.
set(CMAKE_FIND_ROOT_PATH ${ZBUE_CROSS_THIRD_PARTY} ${target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips -L ${target_root})
