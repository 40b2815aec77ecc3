// A value that carries its type. A routine that meets a type it has no use for logs that, and fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/value/val_type.h"

/// Owns nothing that it points to.
struct value2 {
  val_type type;
  union alignas(8) {
    uint64_t u64;
    int64_t i64;
    uint32_t u32;  ///< Also for VALUE_TYPE_U8 and VALUE_TYPE_U16.
    int32_t i32;   ///< Also for VALUE_TYPE_INT.
    double real;
    int* int_ref;
    const char* text;
  } value;
};

/// Whether it is a VALUE_TYPE_INT, or a VALUE_TYPE_INT_REF that points to one.
bool value2_has_int(const value2* v);
/// For a value that has an int. Both answer 0 or -1.
int value2_set_str(value2* v, const char* text);
int value2_get_str(const value2* v, char* buf, size_t len);

/// For the 32-bit and 64-bit integers and doubles; any other type gives -1. A double is cut toward zero, and one
/// beyond the range gives the nearest end of it.
uint64_t value2_get_u64(const value2* v);
int64_t value2_get_i64(const value2* v);
double value2_get_double(const value2* v);

inline constexpr int VALUE2_WAS_NEGATIVE = -2;

/// Negates a number within its type. Answers 0, VALUE2_WAS_NEGATIVE, or -1 for another type.
int value2_minus(value2* v);
