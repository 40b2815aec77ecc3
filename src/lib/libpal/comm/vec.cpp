#include "libpal/comm/vec.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "libpal/memory/alloc.h"
#include "libpal/utils/sort.h"

namespace {

constexpr uint32_t DEFAULT_CAPACITY = 8;

template <typename T>
bool holds_index(const pl_vec<T>* v, int index) {
  return index >= 0 && std::cmp_less(index, v->count);
}

template <typename T>
void cut_off(pl_vec<T>* v, T* new_end) {
  std::fill(new_end, v->end(), T{});
  v->count = new_end - v->items;
}

template <typename T, typename Value>
int first_index(const T* items, size_t count, Value value) {
  const T* const found = std::find(items, items + count, value);
  return found != items + count ? static_cast<int>(found - items) : -1;
}

}  // namespace

template <typename T>
pl_vec<T>* vec_ops<T>::create(uint32_t capacity) {
  os_object<pl_vec<T>> v = os_make<pl_vec<T>>();
  return v && reserve(v.get(), capacity != 0 ? capacity : DEFAULT_CAPACITY) == 0 ? v.release() : nullptr;
}

template <typename T>
void vec_ops<T>::destroy(pl_vec<T>* v) {
  if (v != nullptr) os_free(v->items);
  os_delete(v);
}

template <typename T>
int vec_ops<T>::reserve(pl_vec<T>* v, uint32_t capacity) {
  if (capacity <= v->capacity) return 0;
  // Indexes are ints, and sizes have 32 bits on every host.
  uint32_t size = 0;
  if (capacity > INT_MAX || __builtin_mul_overflow(capacity + 1, sizeof(T), &size)) return -1;
  T* const items = static_cast<T*>(os_realloc(v->items, size));
  if (items == nullptr) return -1;

  std::fill(items + v->count, items + capacity + 1, T{});
  v->items = items;
  v->capacity = capacity;
  return 0;
}

template <typename T>
void vec_ops<T>::clear(pl_vec<T>* v) {
  cut_off(v, v->begin());
}

template <typename T>
int vec_ops<T>::push(pl_vec<T>* v, T x) {
  if (v->count == v->capacity && reserve(v, v->capacity != 0 ? 2 * v->capacity : DEFAULT_CAPACITY) < 0) return -1;
  v->items[v->count++] = x;
  return 0;
}

template <typename T>
int vec_ops<T>::insert(pl_vec<T>* v, int index, T x) {
  if (index < 0 || std::cmp_greater(index, v->count) || push(v, x) < 0) return -1;
  std::copy_backward(v->begin() + index, v->end() - 1, v->end());
  v->items[index] = x;
  return 0;
}

template <typename T>
int vec_ops<T>::remove_at(pl_vec<T>* v, int index) {
  return remove_range(v, index == -1 ? static_cast<int>(v->count) - 1 : index, 1);
}

template <typename T>
int vec_ops<T>::remove_range(pl_vec<T>* v, int index, int n) {
  if (v->count == 0) return 0;
  if (!holds_index(v, index)) return -1;
  T* const first = v->begin() + index;
  const uint32_t removed = std::min<uint32_t>(n, v->count - index);
  if (removed > 0) cut_off(v, std::copy(first + removed, v->end(), first));
  return 0;
}

template <typename T>
int vec_ops<T>::remove(pl_vec<T>* v, T x) {
  const int index = index_of(v, x);
  if (index >= 0) remove_at(v, index);
  return index;
}

template <typename T>
int vec_ops<T>::get(const pl_vec<T>* v, int index, T* out) {
  if (!holds_index(v, index)) return -1;
  *out = v->items[index];
  return 0;
}

template <typename T>
int vec_ops<T>::index_of(const pl_vec<T>* v, T x) {
  return first_index(v->items, v->count, x);
}

template <typename T>
uint32_t vec_ops<T>::count_of(const pl_vec<T>* v, T x) {
  return std::count(v->begin(), v->end(), x);
}

template <typename T>
int vec_ops<T>::bsearch(const pl_vec<T>* v, T key) {
  return pl_bsearch(&key, v->items, v->count, sizeof(T), cmp_pointees<T>);
}

template <typename T>
void vec_ops<T>::sort(pl_vec<T>* v, bool descending) {
  pl_qsort3(v->items, v->count, sizeof(T), descending ? cmp_reversed<cmp_pointees<T>> : cmp_pointees<T>);
}

template <typename T>
int vec_ops<T>::sort_order(const pl_vec<T>* v) {
  return pl_sort_order(v->items, v->count, sizeof(T), cmp_pointees<T>);
}

template <typename T>
void vec_ops<T>::reverse(pl_vec<T>* v) {
  std::reverse(v->begin(), v->end());
}

template <typename T>
void vec_ops<T>::unique(pl_vec<T>* v) {
  cut_off(v, std::unique(v->begin(), v->end()));
}

template struct vec_ops<char>;
template struct vec_ops<int>;
template struct vec_ops<uint16_t>;
template struct vec_ops<uint32_t>;
template struct vec_ops<uint64_t>;
template struct vec_ops<void*>;

void vec_ptr_sort_by(vec_ptr* v, pl_cmp_fn cmp) { pl_qsort3(v->items, v->count, sizeof *v->items, cmp); }

int vec_ptr_find(void* const* items, size_t count, const void* item) { return first_index(items, count, item); }
