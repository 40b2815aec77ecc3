// The pointer arrays behind the string containers.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "libpal/memory/alloc.h"
#include "libpal/string/str_vector.h"
#include "libpal/utils/compare.h"

inline constexpr uint32_t SLOTS_FIRST_CAPACITY = 16;
/// The bits of a container's flags that say how its items are compared.
inline constexpr uint32_t SLOTS_MODE_MASK = 0x0f;

constexpr uint32_t slots_flags(uint32_t flags, uint32_t default_mode) {
  return (flags & SLOTS_MODE_MASK) != 0 ? flags : flags | default_mode;
}

/// Four-fold while small, then two-fold.
constexpr uint64_t slots_next_capacity(uint32_t capacity) {
  constexpr uint32_t last_small_capacity = 64000;
  if (capacity == 0) return SLOTS_FIRST_CAPACITY;
  return uint64_t{capacity} * (capacity <= last_small_capacity ? 4 : 2);
}

/// Gives a container `wanted` slots and a spare one, null from `count` on. A failure changes nothing.
template <typename T>
[[nodiscard]] bool slots_resize(T**& slots, uint32_t count, uint32_t& capacity, uint64_t wanted) {
  if (wanted >= INT_MAX / sizeof(T*)) return false;
  const size_t slot_count = static_cast<size_t>(wanted) + 1;
  T** const resized = static_cast<T**>(os_realloc(slots, slot_count * sizeof(T*)));
  if (resized == nullptr) return false;

  std::fill(resized + count, resized + slot_count, nullptr);
  slots = resized;
  capacity = static_cast<uint32_t>(wanted);
  return true;
}

/// What a container with these flags stores for `item`: its own copy, or the caller's pointer.
inline char* slots_adopt(const char* item, uint32_t flags) {
  return (flags & STR_VECTOR_F_OWN) != 0 ? os_strdup(item) : const_cast<char*>(item);
}

/// Gives up an item, and leaves its slot null.
inline void slots_release(char*& item, uint32_t flags) {
  if ((flags & STR_VECTOR_F_OWN) != 0) os_free(item);
  item = nullptr;
}

inline pl_cmp_fn slots_comparator(uint32_t flags) {
  return cmp_array_get_proc(flags & SLOTS_MODE_MASK, nullptr, false);
}
