// Sorting and searching in arrays of `n` elements of `size` bytes. A comparator receives the addresses of elements.
#pragma once

#include <cstddef>

#include "libpal/utils/compare.h"

/// A quicksort with a three-way partition, which is fast also with many equal keys. No sort allocates or fails.
void pl_qsort3(void* base, size_t n, size_t size, pl_cmp_fn cmp);
void pl_qsort3_r(void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg);

inline constexpr int PL_SORT_NONE = 0;
inline constexpr int PL_SORT_QUICK3 = 1;
inline constexpr int PL_SORT_QUICK = 2;
inline constexpr int PL_SORT_TIM = 3;  ///< Keeps the order of equal elements.

/// Sorts with the algorithm `type`. An unknown one is logged and sorts nothing.
void pl_qsort_r(int type, void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg);

void pl_sort_chars(char* chars, size_t n);
void pl_sort_strs(const char** texts, size_t n);
/// Each record starts with a pointer to its text.
void pl_sort_records(void** records, size_t n);
void pl_sort_ptrs(void** pointers, size_t n);

inline constexpr int PL_ORDER_NONE = 0;
inline constexpr int PL_ORDER_EQUAL = 1;
inline constexpr int PL_ORDER_ASCENDING = 2;
inline constexpr int PL_ORDER_DESCENDING = 3;

int pl_sort_order(const void* base, size_t n, size_t size, pl_cmp_fn cmp);
/// Keeps the first of each run of equal neighbours, and answers the new count.
size_t pl_unique(void* base, size_t n, size_t size, pl_cmp_fn cmp);
/// False also when there is no memory for the copy that it sorts.
bool pl_all_distinct(const void* base, size_t n, size_t size, pl_cmp_fn cmp);

// The searches call `cmp(key, element)`, and answer an index or -1.

int pl_bsearch(const void* key, const void* base, size_t n, size_t size, pl_cmp_fn cmp);
int pl_bsearch_r(const void* key, const void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg);
int pl_lfind(const void* key, const void* base, size_t n, size_t size, pl_cmp_fn cmp);
int pl_lfind_r(const void* key, const void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg);

size_t pl_count_equal(const void* key, const void* base, size_t n, size_t size, pl_cmp_fn cmp);
size_t pl_count_equal_r(const void* key, const void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg);
