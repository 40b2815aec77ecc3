#include "libpal/string/str_map.h"

#include <cstring>
#include <span>

#include "libpal/basic/assert.h"
#include "libpal/string/slots.h"
#include "libpal/string/view.h"

/// The texts that the map copies follow in the same block, and these point at them.
struct str_map_cell {
  const char* key;
  void* value;
};

namespace {

bool has_flag(const str_map* map, uint32_t flag) { return (map->flags & flag) != 0; }

bool frees_values(const str_map* map) {
  return has_flag(map, STR_MAP_F_VAL_FREE) && !has_flag(map, STR_MAP_F_VAL_COPY);
}

std::span<str_map_cell*> rows(const str_map* map) { return {map->cells, map->count}; }

std::string_view key_of(const str_map_cell* cell) { return cell->key; }

std::string_view text_of(const void* value) { return sv_of(static_cast<const char*>(value)); }

str_map_cell* new_cell(const str_map* map, const char* key, const void* value) {
  const size_t key_size = has_flag(map, STR_MAP_F_KEY_COPY) ? std::strlen(key) + 1 : 0;
  const size_t value_size = has_flag(map, STR_MAP_F_VAL_COPY) ? text_of(value).size() + 1 : 0;
  char* const block = static_cast<char*>(os_malloc(sizeof(str_map_cell) + key_size + value_size));
  if (block == nullptr) return nullptr;

  char* const texts = block + sizeof(str_map_cell);
  return new (block) str_map_cell{
      .key = key_size > 0 ? sv_store_cut(texts, key_size, key) : key,
      .value = value_size > 0 ? sv_store_cut(texts + key_size, value_size, text_of(value)) : const_cast<void*>(value),
  };
}

/// `value` may be, or lie in, the value that it replaces.
int replace_value(const str_map* map, str_map_cell*& cell, const void* value) {
  if (!has_flag(map, STR_MAP_F_VAL_COPY)) {
    if (frees_values(map) && cell->value != value) os_free(cell->value);
    cell->value = const_cast<void*>(value);
    return 0;
  }
  if (sv_store(static_cast<char*>(cell->value), text_of(cell->value).size() + 1, text_of(value))) return 0;

  str_map_cell* const larger = new_cell(map, cell->key, value);
  if (!PL_VERIFY(larger != nullptr, "nval")) return -1;
  os_free(std::exchange(cell, larger));
  return 0;
}

}  // namespace

int str_map_init(str_map* map, uint32_t flags) {
  const uint32_t capacity = map->capacity;
  *map = {.flags = slots_flags(flags, STR_MAP_F_KEY_PTR)};
  return capacity == 0 || slots_resize(map->cells, 0, map->capacity, capacity) ? 0 : -1;
}

void str_map_fini(str_map* map) {
  str_map_clear(map);
  os_free(std::exchange(map->cells, nullptr));
  map->capacity = 0;
}

str_map* str_map_new(uint32_t flags) {
  str_map* const map = os_new<str_map>();
  if (map != nullptr) str_map_init(map, flags);
  return map;
}

void str_map_free(str_map* map) {
  if (map != nullptr) str_map_fini(map);
  os_delete(map);
}

void str_map_clear(str_map* map) {
  for (uint32_t row = 0; row < map->count; ++row) str_map_del_cell(map, row);
  map->count = 0;
}

int str_map_add(str_map* map, const char* key, const void* value) {
  const bool full = map->count == map->capacity;
  if (full && !slots_resize(map->cells, map->count, map->capacity, slots_next_capacity(map->capacity))) return -1;
  str_map_cell* const cell = new_cell(map, key, value);
  if (!PL_VERIFY(cell != nullptr, "p")) return -1;
  map->cells[map->count++] = cell;
  return 0;
}

int str_map_set(str_map* map, const char* key, const void* value) {
  if (const int row = str_map_find(map, key); row >= 0) return replace_value(map, map->cells[row], value);
  if (str_map_add(map, key, value) != 0) return -1;
  if (has_flag(map, STR_MAP_F_SORTED)) str_map_sort(map);
  return 0;
}

int str_map_del(str_map* map, const char* key) {
  const int row = str_map_find(map, key);
  if (row < 0) return -1;
  str_map_del_cell(map, row);
  std::rotate(map->cells + row, map->cells + row + 1, map->cells + map->count);
  --map->count;
  return 0;
}

void str_map_del_cell(str_map* map, uint32_t row) {
  const os_ptr<str_map_cell> cell{std::exchange(map->cells[row], nullptr)};
  if (cell && frees_values(map)) os_free(cell->value);
}

void str_map_sort(str_map* map) {
  map->flags |= STR_MAP_F_SORTED;
  std::ranges::sort(rows(map), {}, key_of);
}

int str_map_find(const str_map* map, const char* key) {
  const std::span<str_map_cell*> cells = rows(map);
  const std::string_view wanted = key;
  const auto found = has_flag(map, STR_MAP_F_SORTED) ? std::ranges::lower_bound(cells, wanted, {}, key_of)
                                                     : std::ranges::find(cells, wanted, key_of);
  return found != cells.end() && key_of(*found) == wanted ? static_cast<int>(found - cells.begin()) : -1;
}

void* str_map_get(const str_map* map, const char* key) {
  const int row = str_map_find(map, key);
  return row >= 0 ? map->cells[row]->value : nullptr;
}

const char* str_map_key_at(const str_map* map, uint32_t row) {
  return row < map->count ? map->cells[row]->key : nullptr;
}

void* str_map_val_at(const str_map* map, uint32_t row) { return row < map->count ? map->cells[row]->value : nullptr; }
