# The third-party libraries, each as a target third_party::NAME, and ZBUE_HAVE_NAME (FUSE, LZ4, MBEDTLS, PHYSFS), on
# when it can be linked.
#
# A cross build often has their headers but not all their libraries for its processor. Everything is then still
# compiled, the programs that need a missing library are left unlinked, and the tests link stand-ins for it.

find_package(Threads REQUIRED)

function(zbue_third_party name header)
  string(TOUPPER ${name} have)
  set(have ZBUE_HAVE_${have})
  set(${have} ON PARENT_SCOPE)
  find_path(${name}_INCLUDE_DIR ${header} REQUIRED)
  add_library(third_party::${name} INTERFACE IMPORTED)
  set(found ON)
  foreach(library IN LISTS ARGN)
    find_library(${library}_LIBRARY ${library})
    if(${library}_LIBRARY)
      target_link_libraries(third_party::${name} INTERFACE ${${library}_LIBRARY})
    elseif(CMAKE_CROSSCOMPILING)
      set(found OFF)
    else()
      message(FATAL_ERROR "lib${library} is missing; scripts/setup installs it")
    endif()
  endforeach()
  set(${have} ${found} PARENT_SCOPE)
  if(found)
    target_include_directories(third_party::${name} INTERFACE ${${name}_INCLUDE_DIR})
  else()
    # Headers that come from this machine's own folders are searched last, so that they never stand in front of the
    # target's C library.
    target_compile_options(third_party::${name} INTERFACE -idirafter ${${name}_INCLUDE_DIR})
  endif()
endfunction()

zbue_third_party(fuse fuse/fuse.h fuse)
zbue_third_party(lz4 lz4.h lz4)
zbue_third_party(mbedtls mbedtls/ssl.h mbedtls mbedx509 mbedcrypto)
zbue_third_party(physfs physfs.h physfs)
target_compile_definitions(third_party::fuse INTERFACE FUSE_USE_VERSION=27)

# A build that must be made against one major version of mbedtls does not take another that it finds first.
set(ZBUE_MBEDTLS_MAJOR "" CACHE STRING "The major version of mbedtls to build against; empty for any")
if(ZBUE_MBEDTLS_MAJOR)
  # 3.x defines its version in build_info.h, 2.x in version.h.
  file(GLOB headers ${mbedtls_INCLUDE_DIR}/mbedtls/build_info.h ${mbedtls_INCLUDE_DIR}/mbedtls/version.h)
  set(major "")
  foreach(header IN LISTS headers)
    file(STRINGS ${header} line REGEX "^#define MBEDTLS_VERSION_MAJOR +[0-9]+")
    string(REGEX MATCH "[0-9]+$" number "${line}")
    string(APPEND major "${number}")
  endforeach()
  if(NOT major STREQUAL ZBUE_MBEDTLS_MAJOR)
    message(FATAL_ERROR "${mbedtls_INCLUDE_DIR} has mbedtls ${major}, not ${ZBUE_MBEDTLS_MAJOR}; scripts/third-party builds it")
  endif()
endif()
