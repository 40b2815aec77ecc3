# The third-party libraries, each as a target third_party::NAME.
#
# A cross build often has their headers but no libraries for its processor. Everything is then still compiled, and
# ZBUE_HAVE_THIRD_PARTY is off, which leaves out the programs that could not be linked.

find_package(Threads REQUIRED)

set(ZBUE_HAVE_THIRD_PARTY ON)

function(zbue_third_party name header)
  find_path(${name}_INCLUDE_DIR ${header} REQUIRED)
  add_library(third_party::${name} INTERFACE IMPORTED)
  target_include_directories(third_party::${name} INTERFACE ${${name}_INCLUDE_DIR})
  foreach(library IN LISTS ARGN)
    find_library(${library}_LIBRARY ${library})
    if(${library}_LIBRARY)
      target_link_libraries(third_party::${name} INTERFACE ${${library}_LIBRARY})
    elseif(CMAKE_CROSSCOMPILING)
      set(ZBUE_HAVE_THIRD_PARTY OFF PARENT_SCOPE)
    else()
      message(FATAL_ERROR "lib${library} is missing; scripts/setup installs it")
    endif()
  endforeach()
endfunction()

zbue_third_party(fuse fuse/fuse.h fuse)
zbue_third_party(lz4 lz4.h lz4)
zbue_third_party(mbedtls mbedtls/ssl.h mbedtls mbedx509 mbedcrypto)
zbue_third_party(physfs physfs.h physfs)
target_compile_definitions(third_party::fuse INTERFACE FUSE_USE_VERSION=27)
