# Reading the standard headers is most of the compiler's work, so the libraries share one precompiled copy of them.
file(CONFIGURE OUTPUT empty.cpp CONTENT "")
add_library(standard_headers OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_compile_options(standard_headers PRIVATE ${ZBUE_PRODUCT_FLAGS})
target_precompile_headers(standard_headers PRIVATE
  <algorithm> <array> <atomic> <charconv> <functional> <map> <memory> <mutex> <optional> <span> <string> <vector>)

# zbue_library(NAME FOLDER TAG tag [USES target...])
#
# One static library of every source file below FOLDER except main.cpp. Its log lines carry TAG.
function(zbue_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" TAG USES)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  cmake_path(ABSOLUTE_PATH folder NORMALIZE)
  cmake_path(GET folder PARENT_PATH include_root)
  target_include_directories(${name} PUBLIC ${include_root})
  target_compile_definitions(${name} PRIVATE PL_LOG_TAG="${arg_TAG}")
  target_compile_options(${name} PRIVATE ${ZBUE_PRODUCT_FLAGS})
  target_precompile_headers(${name} REUSE_FROM standard_headers)
  target_link_libraries(${name} PUBLIC ${arg_USES})
endfunction()

# zbue_program(NAME MAIN LIBRARY [NEEDS library...])
#
# The program made of the file MAIN and its LIBRARY. Without one of the third-party libraries that NEEDS names (FUSE,
# LZ4, MBEDTLS, PHYSFS), it is compiled, not linked.
function(zbue_program name main library)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" NEEDS)
  set(linked ON)
  foreach(needed IN LISTS arg_NEEDS)
    if(NOT ZBUE_HAVE_${needed})
      set(linked OFF)
    endif()
  endforeach()
  set(${name}_LINKED ${linked} PARENT_SCOPE)
  if(linked)
    add_executable(${name} ${main})
  else()
    add_library(${name} OBJECT ${main})
  endif()
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  target_compile_options(${name} PRIVATE ${ZBUE_PRODUCT_FLAGS})
  target_link_libraries(${name} PRIVATE ${library})
endfunction()
