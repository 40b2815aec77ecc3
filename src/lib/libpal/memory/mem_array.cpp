#include "libpal/memory/mem_array.h"

#include <mutex>
#include <utility>

#include "libpal/memory/alloc.h"
#include "libpal/os/mutex.h"

namespace {

constexpr uint32_t FIRST_CAPACITY = 16;

// The templates serve mem_array and mem_slots alike.

template <typename Container>
std::unique_lock<os_mutex> lock_if_enabled(const Container* c) {
  return c->mutex != nullptr ? std::unique_lock{*c->mutex} : std::unique_lock<os_mutex>{};
}

template <typename Container>
int init(Container* c) {
  static_cast<vec_ptr&>(*c) = {};
  c->mutex = nullptr;
  os_mutex_ptr mutex{c->lock_enabled ? os_mutex_new() : nullptr};
  if ((c->lock_enabled && !mutex) || vec_ops<void*>::reserve(c, FIRST_CAPACITY) < 0) return -1;
  c->mutex = mutex.release();
  return 0;
}

template <typename Container>
void fini(Container* c) {
  os_free(c->items);
  static_cast<vec_ptr&>(*c) = {};
  os_mutex_free(std::exchange(c->mutex, nullptr));
}

template <typename Container>
int reserve(Container* c, uint32_t capacity) {
  const auto lock = lock_if_enabled(c);
  return vec_ops<void*>::reserve(c, capacity);
}

template <typename Container>
void* get(const Container* c, int index) {
  const auto lock = lock_if_enabled(c);
  void* item = nullptr;
  vec_ptr_get(c, index, &item);
  return item;
}

/// Puts `item` at `index`, and hands out what was there when `previous` is given.
template <typename Container>
int replace(Container* c, int index, void* item, void** previous) {
  const auto lock = lock_if_enabled(c);
  void* held = nullptr;
  if (vec_ptr_get(c, index, &held) < 0) return -1;
  c->items[index] = item;
  if (previous != nullptr) *previous = held;
  return 0;
}

int find(const vec_ptr* v, const void* item) { return vec_ptr_find(v->items, v->count, item); }

/// Puts `item` at `place`, or at the end when that is -1, and hands out the index when `index` is given.
int put(vec_ptr* v, int place, void* item, int* index) {
  if (place < 0) {
    place = static_cast<int>(v->count);
    if (vec_ptr_push(v, item) < 0) return -1;
  }
  v->items[place] = item;
  if (index != nullptr) *index = place;
  return 0;
}

}  // namespace

int mem_array_init(mem_array* array) { return init(array); }

void mem_array_fini(mem_array* array) { fini(array); }

int mem_array_reset(mem_array* array) {
  fini(array);
  return init(array);
}

int mem_array_reserve(mem_array* array, uint32_t capacity) { return reserve(array, capacity); }

void mem_array_clear(mem_array* array) {
  const auto lock = lock_if_enabled(array);
  vec_ptr_clear(array);
}

int mem_array_add(mem_array* array, void* item, int* index) {
  const auto lock = lock_if_enabled(array);
  return put(array, (array->flags & MEM_ARRAY_F_UNIQUE) != 0 ? find(array, item) : -1, item, index);
}

int mem_array_remove_at(mem_array* array, int index, void** removed) {
  const auto lock = lock_if_enabled(array);
  if (removed != nullptr) {
    *removed = nullptr;
    vec_ptr_get(array, index == -1 ? static_cast<int>(array->count) - 1 : index, removed);
  }
  return vec_ptr_remove_at(array, index);
}

int mem_array_remove(mem_array* array, const void* item) {
  const auto lock = lock_if_enabled(array);
  return vec_ptr_remove(array, const_cast<void*>(item));
}

int mem_array_remove_first(mem_array* array, int n) {
  const auto lock = lock_if_enabled(array);
  return vec_ptr_remove_range(array, 0, n);
}

void* mem_array_get(const mem_array* array, int index) { return get(array, index); }

int mem_array_set(mem_array* array, int index, void* item) { return replace(array, index, item, nullptr); }

int mem_array_index_of(const mem_array* array, const void* item) {
  const auto lock = lock_if_enabled(array);
  return find(array, item);
}

int mem_slots_init(mem_slots* slots) { return init(slots); }

void mem_slots_fini(mem_slots* slots) { fini(slots); }

int mem_slots_reserve(mem_slots* slots, uint32_t capacity) { return reserve(slots, capacity); }

int mem_slots_add(mem_slots* slots, void* item, int* index) {
  const auto lock = lock_if_enabled(slots);
  return put(slots, find(slots, nullptr), item, index);
}

int mem_slots_take(mem_slots* slots, int index, void** item) { return replace(slots, index, nullptr, item); }

int mem_slots_remove(mem_slots* slots, const void* item) {
  const auto lock = lock_if_enabled(slots);
  const int index = find(slots, item);
  return index >= 0 ? put(slots, index, nullptr, nullptr) : -1;
}

void* mem_slots_get(const mem_slots* slots, int index) { return get(slots, index); }

int mem_slots_set(mem_slots* slots, int index, void* item) { return replace(slots, index, item, nullptr); }

int mem_slots_index_of(const mem_slots* slots, const void* item) {
  const auto lock = lock_if_enabled(slots);
  return find(slots, item);
}
