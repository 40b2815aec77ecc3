// Ready-made comparators, chosen by value type or by the mode of a pointer array.
#pragma once

#include <cstdint>

#include "libpal/value/val_type.h"

/// Answers a negative number, 0 or a positive number.
using pl_cmp_fn = int (*)(const void* a, const void* b);
using pl_cmp_r_fn = int (*)(const void* a, const void* b, void* arg);

/// Stands in for a comparator without an argument; `cmp` is the address of that pl_cmp_fn.
inline int cmp_without_arg(const void* a, const void* b, void* cmp) { return (*static_cast<pl_cmp_fn*>(cmp))(a, b); }

/// A char or an int as the operand of a comparator that takes it by value. A 64-bit operand is always passed by
/// address, since a pointer does not hold it on every host.
inline const void* cmp_operand(intptr_t value) { return reinterpret_cast<const void*>(value); }

/// Orders the two values of type T at these addresses.
template <typename T>
int cmp_pointees(const void* a, const void* b) {
  const T& left = *static_cast<const T*>(a);
  const T& right = *static_cast<const T*>(b);
  return (left > right) - (left < right);
}

/// The opposite order, answering exactly -1, 0 or 1.
template <pl_cmp_fn Cmp>
int cmp_reversed(const void* a, const void* b) {
  const int order = Cmp(a, b);
  return (order < 0) - (order > 0);
}

// A type or mode that has no comparator is logged and gives null.

/// For texts, chars, ints, unsigned 64-bit numbers and pointers, each by value or through a pointer.
pl_cmp_fn cmp_val_get_proc(val_type type, bool descending);
/// For a search: the key by value against the address of an element. `type` is the element's pointer type.
pl_cmp_fn cmp2_val_get_find_proc(val_type type);

inline constexpr uint32_t CMP_ARRAY_TEXT = 0x3;         ///< Either bit: the elements point to texts.
inline constexpr uint32_t CMP_ARRAY_ADDRESS = 0x4;      ///< The elements are ordered by address.
inline constexpr uint32_t CMP_ARRAY_RECORD_TEXT = 0x8;  ///< They point to records that start with a text pointer.

/// `cmp` when that is given; else the comparator, for the addresses of two elements, that `mode` asks for.
pl_cmp_fn cmp_array_get_proc(uint32_t mode, pl_cmp_fn cmp, bool descending);

inline constexpr pl_cmp_fn cmp_i64 = cmp_pointees<int64_t>;
inline constexpr pl_cmp_fn cmp_i64_desc = cmp_reversed<cmp_i64>;
inline constexpr pl_cmp_fn cmp_double = cmp_pointees<double>;
inline constexpr pl_cmp_fn cmp_double_desc = cmp_reversed<cmp_double>;
