// Lists of strings stored one after another, with one more NUL after the last. An empty list is two NULs.
#pragma once

#include <cstddef>

/// Points `array` (when not null) at the strings, and sets `*total` (when not null) to the bytes of the whole list.
/// Answers the count, or -1 when an array is given and there are more than `max`.
int str_split_zz(const char* list, const char** array, size_t max, size_t* total);

/// The offset of the closing pair of NULs within `limit` bytes (0 means 65536), or -1.
int str_zz_len(const char* list, size_t limit);

/// A copy for os_free; null when the list has more than `max` strings.
[[nodiscard]] char* str_zz_dup(const char* list, size_t max);

/// The index of `text`, or -1.
int str_zz_find(const char* list, const char* text);
