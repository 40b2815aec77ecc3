#include "libpal/string/str_array.h"

#include "libpal/string/slots.h"
#include "libpal/string/view.h"

str_array* str_array_new(uint32_t capacity, uint32_t flags) {
  str_array_ptr array{os_new<str_array>()};
  if (!array || !slots_resize(array->items, 0, array->capacity, capacity)) return nullptr;
  array->flags = slots_flags(flags, CMP_ARRAY_ADDRESS);
  return array.release();
}

void str_array_free(str_array* array) {
  if (array == nullptr) return;
  str_array_truncate(array, 0);
  os_free(array->items);
  os_delete(array);
}

int str_array_push(str_array* array, const char* item) {
  const bool full = array->count == array->capacity;
  if (full && !slots_resize(array->items, array->count, array->capacity, slots_next_capacity(array->capacity))) {
    return -1;
  }
  char* const stored = slots_adopt(item, array->flags);
  if (stored == nullptr && item != nullptr) return -1;
  array->items[array->count++] = stored;
  return 0;
}

void str_array_truncate(str_array* array, uint32_t position) {
  while (array->count > position) slots_release(array->items[--array->count], array->flags);
}

void str_array_unique(str_array* array) {
  if (array->count < 2) return;
  const pl_cmp_fn compare = slots_comparator(array->flags);
  // Swapping gathers the repeats behind the kept items, where truncation frees them.
  uint32_t kept = 1;
  for (uint32_t i = 1; i < array->count; ++i) {
    if (compare(&array->items[kept - 1], &array->items[i]) != 0) std::swap(array->items[kept++], array->items[i]);
  }
  str_array_truncate(array, kept);
}

str_array* str_array_split(const char* text, const char* separators) {
  str_array_ptr array{str_array_new(SLOTS_FIRST_CAPACITY, STR_VECTOR_F_OWN)};
  if (!array) return nullptr;
  for (const std::string_view field : sv_split(text, separators)) {
    if (str_array_push(array.get(), std::string{field}.c_str()) != 0) return nullptr;
  }
  return array.release();
}
