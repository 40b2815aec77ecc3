#include "libpal/utils/id_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int32_t signed_id(const pl_id_entry& row) { return static_cast<int32_t>(row.id); }

bool is_at_own_index(uint32_t id, const pl_id_entry* table, size_t count) { return id < count && table[id].id == id; }

/// `count` when no row has the id.
size_t row_index(uint32_t id, const pl_id_entry* table, size_t count) {
  if (is_at_own_index(id, table, count)) return id;
  return std::ranges::find(table, table + count, id, &pl_id_entry::id) - table;
}

const char* unknown_id_text(uint32_t id) {
  thread_local char text[32];
  std::snprintf(text, sizeof text, "unkown(%d)", static_cast<int32_t>(id));
  return text;
}

template <typename Predicate>
int first_id_where(const pl_id_entry* table, size_t count, Predicate matches) {
  const pl_id_entry* const row = std::ranges::find_if(table, table + count, matches, &pl_id_entry::ptr);
  return row != table + count ? signed_id(*row) : -1;
}

}  // namespace

const void* pl_id_table_get(uint32_t id, const pl_id_entry* table, size_t count) {
  const size_t index = row_index(id, table, count);
  return index < count ? table[index].ptr : unknown_id_text(id);
}

const void* pl_id_table_get_sorted(uint32_t id, const pl_id_entry* table, size_t count) {
  if (is_at_own_index(id, table, count)) return table[id].ptr;
  const pl_id_entry* const row =
      std::ranges::lower_bound(table, table + count, static_cast<int32_t>(id), {}, signed_id);
  return row != table + count && row->id == id ? row->ptr : unknown_id_text(id);
}

int pl_id_table_set(uint32_t id, pl_id_entry* table, size_t count, const void* ptr) {
  const size_t index = row_index(id, table, count);
  if (index == count) return -1;
  table[index].ptr = ptr;
  return 0;
}

int pl_id_table_find_str(const char* name, const pl_id_entry* table, size_t count) {
  return first_id_where(table, count, [name](const void* text) {
    return text != nullptr && std::strcmp(static_cast<const char*>(text), name) == 0;
  });
}

int pl_id_table_find_ptr(const void* ptr, const pl_id_entry* table, size_t count) {
  return first_id_where(table, count, [ptr](const void* held) { return held == ptr; });
}

void pl_id_table_sort(pl_id_entry* table, size_t count) { std::ranges::sort(table, table + count, {}, signed_id); }
