# Warnings, hardening and sanitizers: the flags that every target shares.

set(ZBUE_SANITIZE "" CACHE STRING "Sanitizers to build with, as given to -fsanitize=")

set(CMAKE_CXX_FLAGS_RELEASE "-O2")
set(CMAKE_CXX_FLAGS_DEBUG "-g1")

add_compile_definitions(_FILE_OFFSET_BITS=64)
add_compile_options(-Wall -Wextra -Wformat=2 -Wshadow)
# Tables are filled by member name and leave their empty slots out.
add_compile_options(-Wno-missing-field-initializers)
# Log lines name source files from the root of the project.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(LINKER:--gc-sections)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(ZBUE_SANITIZE)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_compile_options(-fsanitize=${ZBUE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # The program has no RTTI, which this check needs wherever the tests share a template with it.
  add_compile_options(-fno-sanitize=vptr)
  add_link_options(-fsanitize=${ZBUE_SANITIZE})
endif()

# What the program's own code is built with, and the tests are not.
set(ZBUE_PRODUCT_FLAGS -fno-exceptions -fno-rtti)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  list(APPEND ZBUE_PRODUCT_FLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
  add_link_options(LINKER:-z,relro,-z,now,-z,noexecstack)
endif()
