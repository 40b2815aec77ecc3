// The type codes that typed values, comparators and binary records share.
#pragma once

#include <cstdint>

/// An odd code is the type below it, reached through a pointer.
enum val_type : uint32_t {
  VALUE_TYPE_NONE = 0,
  VALUE_TYPE_U8 = 2,
  VALUE_TYPE_U16 = 6,
  VALUE_TYPE_U16_REF = 7,
  VALUE_TYPE_I32 = 8,
  VALUE_TYPE_U32 = 10,
  VALUE_TYPE_U32_REF = 11,
  VALUE_TYPE_I64 = 12,
  VALUE_TYPE_U64 = 14,
  VALUE_TYPE_U64_REF = 15,
  VALUE_TYPE_CHAR = 16,
  VALUE_TYPE_CHAR_REF = 17,
  VALUE_TYPE_INT = 22,
  VALUE_TYPE_INT_REF = 23,
  VALUE_TYPE_POINTER = 24,
  VALUE_TYPE_POINTER_REF = 25,
  VALUE_TYPE_DOUBLE = 26,
  VALUE_TYPE_STRING = 28,
  VALUE_TYPE_STRING_REF = 29,
};
