// A growable array of strings, which is also what a split fills. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

/// Items are copied on push and freed with the vector. Without it they stay the caller's.
inline constexpr uint32_t STR_VECTOR_F_OWN = 0x01;
inline constexpr uint32_t STR_VECTOR_F_NOCASE = 0x10;
inline constexpr uint32_t STR_VECTOR_F_SKIP_EMPTY = 0x20;
inline constexpr uint32_t STR_VECTOR_F_UNIQUE = 0x40;

struct str_vector {
  char** items;  ///< After a split or str_vector_terminate, a null follows the last one.
  uint32_t count;
  uint32_t capacity;
  uint32_t flags;
  bool heap_owned;
  char* split_copy;  ///< The text last split, into which its items point unless they are owned.
  uint32_t split_copy_size;

  char** begin() const { return items; }
  char** end() const { return items + count; }
};

void str_vector_init(str_vector* vector, uint32_t flags);
[[nodiscard]] str_vector* str_vector_new(uint32_t flags);
/// Clears the vector, and frees the record when str_vector_new made it. Answers null.
str_vector* str_vector_free(str_vector* vector);
using str_vector_ptr = pl_owner<str_vector, str_vector_free>;

/// Empties the vector, and gives back all its storage or keeps its slots.
void str_vector_clear(str_vector* vector);
void str_vector_reset(str_vector* vector);

/// A vector that is cleared at the end of its scope.
struct scoped_str_vector : str_vector {
  explicit scoped_str_vector(uint32_t initial_flags = 0) : str_vector{} { str_vector_init(this, initial_flags); }
  scoped_str_vector(const scoped_str_vector&) = delete;
  scoped_str_vector& operator=(const scoped_str_vector&) = delete;
  ~scoped_str_vector() { str_vector_clear(this); }
};

/// Answers 0, also for a text that the flags leave out, or -1.
int str_vector_push_back(str_vector* vector, const char* text);
int str_vector_terminate(str_vector* vector);

/// The index of the first equal item, or -1: by the vector's flags, with case, without case.
int str_vector_find(const str_vector* vector, const char* text);
int str_vector_find_str(const str_vector* vector, const char* text);
int str_vector_find_nocase(const str_vector* vector, const char* text);

/// Removes every equal item. Answers 0, or -1 when there was none.
int str_vector_remove(str_vector* vector, const char* text);
/// The low four bits of the flags are a mode of cmp_array_get_proc: owned items sort as texts, others by address.
void str_vector_sort(str_vector* vector);

// A split replaces the items, pushing each field under the vector's flags. It answers 0, or -1 with no items.

/// Every character of `separators` ends a field, so empty fields count.
int str_split(const char* text, const char* separators, str_vector* vector);
/// With a `limit` other than 0, that field takes the rest of the text.
int str_split_n(const char* text, const char* separators, str_vector* vector, size_t limit);
/// Separators between quotes do not count, and the quotes stay. An odd number of quotes is a syntax error.
int str_split_esape(const char* text, const char* separators, const char* quotes, str_vector* vector);
/// The strings of a double-NUL list that start within `limit` bytes; -1 sets no limit.
int str_vector_from_zz(const char* list, int limit, str_vector* vector);
