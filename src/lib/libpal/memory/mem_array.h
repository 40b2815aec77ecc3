// Two containers of pointers that live inside their owner's record: an array, and a table whose indexes stay valid.
//
// Neither owns its items. The owner zeroes the record, sets `flags` and `lock_enabled` as needed, and calls the init
// routine. With `lock_enabled` each call holds the mutex; walking the items does not. A failure answers -1.
#pragma once

#include <cstdint>

#include "libpal/comm/vec.h"

struct os_mutex;

/// Adding an item that is there already succeeds, and adds nothing.
inline constexpr uint32_t MEM_ARRAY_F_UNIQUE = 0x40;

struct mem_array : vec_ptr {
  uint32_t flags;
  bool lock_enabled;
  os_mutex* mutex;
};

int mem_array_init(mem_array* array);
void mem_array_fini(mem_array* array);
int mem_array_reset(mem_array* array);
int mem_array_reserve(mem_array* array, uint32_t capacity);
void mem_array_clear(mem_array* array);

int mem_array_add(mem_array* array, void* item, int* index = nullptr);
/// An index of -1 is the last item. An empty array answers 0, and a null `*removed`.
int mem_array_remove_at(mem_array* array, int index, void** removed = nullptr);
/// Answers the index that the item had.
int mem_array_remove(mem_array* array, const void* item);
int mem_array_remove_first(mem_array* array, int n);

/// Null for an index out of range.
void* mem_array_get(const mem_array* array, int index);
int mem_array_set(mem_array* array, int index, void* item);
int mem_array_index_of(const mem_array* array, const void* item);

/// A null item marks a free slot. `count` is one more than the highest index that was ever used.
struct mem_slots : vec_ptr {
  bool lock_enabled;
  os_mutex* mutex;
};

int mem_slots_init(mem_slots* slots);
void mem_slots_fini(mem_slots* slots);
int mem_slots_reserve(mem_slots* slots, uint32_t capacity);

/// Takes the lowest free slot.
int mem_slots_add(mem_slots* slots, void* item, int* index = nullptr);
/// Frees a slot.
int mem_slots_take(mem_slots* slots, int index, void** item = nullptr);
int mem_slots_remove(mem_slots* slots, const void* item);

/// Null for an index out of range.
void* mem_slots_get(const mem_slots* slots, int index);
int mem_slots_set(mem_slots* slots, int index, void* item);
int mem_slots_index_of(const mem_slots* slots, const void* item);
