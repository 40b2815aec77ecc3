// A small map with string keys, in which each pair is one allocation. Not thread-safe.
#pragma once

#include <cstdint>

#include "libpal/basic/owner.h"

inline constexpr uint32_t STR_MAP_F_KEY_COPY = 0x01;
inline constexpr uint32_t STR_MAP_F_KEY_PTR = 0x08;    ///< Keys stay the caller's. The default.
inline constexpr uint32_t STR_MAP_F_SORTED = 0x80;     ///< Rows are in key order, and lookups are binary searches.
inline constexpr uint32_t STR_MAP_F_VAL_COPY = 0x100;  ///< Values are texts, and are copied.
inline constexpr uint32_t STR_MAP_F_VAL_FREE = 0x200;  ///< Values are blocks that the map frees with os_free.

struct str_map_cell;

struct str_map {
  str_map_cell** cells;
  uint32_t count;
  uint32_t capacity;
  uint32_t flags;
};

/// `map` is zeroed, except for a capacity to start with. Answers 0, or -1.
int str_map_init(str_map* map, uint32_t flags);
void str_map_fini(str_map* map);
[[nodiscard]] str_map* str_map_new(uint32_t flags);
void str_map_free(str_map* map);
using str_map_ptr = pl_owner<str_map, str_map_free>;

void str_map_clear(str_map* map);

/// Appends a row without looking for the key; a sorted map then needs str_map_sort. Answers 0, or -1.
int str_map_add(str_map* map, const char* key, const void* value);
/// Replaces or adds. Answers 0, or -1 with the map as it was.
int str_map_set(str_map* map, const char* key, const void* value);
/// Answers 0, or -1 when the key is absent.
int str_map_del(str_map* map, const char* key);
/// Frees the cell of a row and leaves the row null, for the caller to close up.
void str_map_del_cell(str_map* map, uint32_t row);
void str_map_sort(str_map* map);

/// The row of a key, or -1.
int str_map_find(const str_map* map, const char* key);
/// Null for an absent key or row. A copied text lasts until its key is set or deleted.
void* str_map_get(const str_map* map, const char* key);
const char* str_map_key_at(const str_map* map, uint32_t row);
void* str_map_val_at(const str_map* map, uint32_t row);

/// For a map whose values are texts.
inline const char* str_map_get_text(const str_map* map, const char* key) {
  return static_cast<const char*>(str_map_get(map, key));
}
