// A hash map from texts to pointers. It has no lock.
#pragma once

#include <cstdint>
#include <cstdio>

#include "libpal/basic/owner.h"

// Without these flags, keys and values stay the caller's and must outlive their entries.
inline constexpr uint32_t DICT_F_KEY_COPY = 0x1;
inline constexpr uint32_t DICT_F_VAL_COPY = 0x100;  ///< Values are texts, or null.
inline constexpr uint32_t DICT_F_VAL_FREE = 0x200;  ///< The map takes each value over, and frees it with os_free.

struct dict_entry;

struct dict {
  uint32_t flags;
  uint32_t fill;  ///< The entries of the last rebuild and those added since, deleted ones included.
  uint32_t used;  ///< The slots that are live.
  uint32_t size;  ///< A power of two.
  dict_entry* entries;
};

[[nodiscard]] dict* dict_new(uint32_t flags);
void dict_exit(dict* d);
using dict_ptr = pl_owner<dict, dict_exit>;

/// Adds or replaces. Answers 0; 1 when the entry was stored but the table could not grow; or -1 when it was not, and
/// an entry of that key stays as it was.
int dict_set(dict* d, const char* key, const void* value);
void* dict_get(const dict* d, const char* key, void* fallback);
/// Answers -1 when the key is absent.
int dict_del(dict* d, const char* key);
uint32_t dict_count(const dict* d);

/// Start with an `index` of 0 and pass each answer back, until that is -1. Entries may be deleted on the way.
int dict_next(const dict* d, int index, const char** key, void** value);

struct dict_key_node {
  char* key;
  dict_key_node* next;
};

/// The caller frees each node and its key with os_free. Answers -1, and no list, when out of memory.
int dict_get_key_list(const dict* d, dict_key_node** head);
/// For a map whose values are texts.
void dict_dump(const dict* d, FILE* stream);
