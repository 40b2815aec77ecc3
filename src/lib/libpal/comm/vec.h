// Growable arrays of numbers or pointers. They have no lock. A routine that answers -1 has changed nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/utils/compare.h"

/// `items` holds `capacity` + 1 elements, and all from `count` on are zero.
template <typename T>
struct pl_vec {
  T* items;
  uint32_t count;
  uint32_t capacity;

  T* begin() const { return items; }
  T* end() const { return items + count; }
};

using vec_char = pl_vec<char>;
using vec_int = pl_vec<int>;
using vec_u16 = pl_vec<uint16_t>;
using vec_u32 = pl_vec<uint32_t>;
using vec_u64 = pl_vec<uint64_t>;
using vec_ptr = pl_vec<void*>;

/// Each element type has its own names for these: vec_u32_new, vec_u32_free, vec_u32_push and so on.
template <typename T>
struct vec_ops {
  /// A capacity of 0 means 8.
  [[nodiscard]] static pl_vec<T>* create(uint32_t capacity);
  static void destroy(pl_vec<T>* v);
  /// Grows to exactly `capacity`, and never shrinks. Also gives a zeroed record its first storage.
  static int reserve(pl_vec<T>* v, uint32_t capacity);
  static void clear(pl_vec<T>* v);

  static int push(pl_vec<T>* v, T x);
  static int insert(pl_vec<T>* v, int index, T x);
  /// An index of -1 is the last element. An empty array answers 0.
  static int remove_at(pl_vec<T>* v, int index);
  /// An `n` of -1 reaches to the end. An empty array answers 0.
  static int remove_range(pl_vec<T>* v, int index, int n);
  /// Removes the first equal element, and answers the index that it had.
  static int remove(pl_vec<T>* v, T x);

  static int get(const pl_vec<T>* v, int index, T* out);
  static int index_of(const pl_vec<T>* v, T x);
  static uint32_t count_of(const pl_vec<T>* v, T x);
  /// The index of `key` in an ascending array.
  static int bsearch(const pl_vec<T>* v, T key);

  static void sort(pl_vec<T>* v, bool descending);
  /// Answers as pl_sort_order.
  static int sort_order(const pl_vec<T>* v);
  static void reverse(pl_vec<T>* v);
  /// Keeps the first of each run of equal neighbours.
  static void unique(pl_vec<T>* v);
};

#define PL_VEC_NAMES(vec, T)                                            \
  inline constexpr auto& vec##_new = vec_ops<T>::create;                \
  inline constexpr auto& vec##_free = vec_ops<T>::destroy;              \
  inline constexpr auto& vec##_clear = vec_ops<T>::clear;               \
  inline constexpr auto& vec##_push = vec_ops<T>::push;                 \
  inline constexpr auto& vec##_insert = vec_ops<T>::insert;             \
  inline constexpr auto& vec##_remove_at = vec_ops<T>::remove_at;       \
  inline constexpr auto& vec##_remove_range = vec_ops<T>::remove_range; \
  inline constexpr auto& vec##_remove = vec_ops<T>::remove;             \
  inline constexpr auto& vec##_get = vec_ops<T>::get;                   \
  inline constexpr auto& vec##_index_of = vec_ops<T>::index_of;         \
  inline constexpr auto& vec##_count_of = vec_ops<T>::count_of;         \
  inline constexpr auto& vec##_bsearch = vec_ops<T>::bsearch;           \
  inline constexpr auto& vec##_sort = vec_ops<T>::sort;                 \
  inline constexpr auto& vec##_sort_order = vec_ops<T>::sort_order;     \
  inline constexpr auto& vec##_reverse = vec_ops<T>::reverse;           \
  inline constexpr auto& vec##_unique = vec_ops<T>::unique

PL_VEC_NAMES(vec_char, char);
PL_VEC_NAMES(vec_int, int);
PL_VEC_NAMES(vec_u16, uint16_t);
PL_VEC_NAMES(vec_u32, uint32_t);
PL_VEC_NAMES(vec_u64, uint64_t);
PL_VEC_NAMES(vec_ptr, void*);
#undef PL_VEC_NAMES

/// `cmp` receives the addresses of two elements.
void vec_ptr_sort_by(vec_ptr* v, pl_cmp_fn cmp);
/// The first index of `item` in a plain array, or -1.
int vec_ptr_find(void* const* items, size_t count, const void* item);
