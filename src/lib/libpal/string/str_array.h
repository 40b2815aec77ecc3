// A growable array of strings in which a null always follows the last item. Not thread-safe.
#pragma once

#include <cstdint>

#include "libpal/string/str_vector.h"

struct str_array {
  char** items;
  uint32_t count;
  uint32_t capacity;
  uint32_t flags;  ///< STR_VECTOR_F_OWN and a mode of cmp_array_get_proc.

  char** begin() const { return items; }
  char** end() const { return items + count; }
};

[[nodiscard]] str_array* str_array_new(uint32_t capacity, uint32_t flags);
void str_array_free(str_array* array);
using str_array_ptr = pl_owner<str_array, str_array_free>;

/// Answers 0, or -1 with the items as they were.
int str_array_push(str_array* array, const char* item);
/// Drops the items from `position` on.
void str_array_truncate(str_array* array, uint32_t position);
/// Keeps the first of each run of equal items.
void str_array_unique(str_array* array);

/// A new array that owns the fields of `text`, empty ones included.
[[nodiscard]] str_array* str_array_split(const char* text, const char* separators);
