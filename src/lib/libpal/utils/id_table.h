// Small tables that map a number to a name or a handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

/// A row whose id equals its index is found without a search.
struct pl_id_entry {
  uint32_t id;
  const void* ptr;
};

/// An unknown id answers the text "unkown(ID)", in a buffer of the calling thread that lasts until its next miss.
const void* pl_id_table_get(uint32_t id, const pl_id_entry* table, size_t count);
/// The same by binary search, in a table that pl_id_table_sort has ordered.
const void* pl_id_table_get_sorted(uint32_t id, const pl_id_entry* table, size_t count);
/// Answers -1 when no row has the id.
int pl_id_table_set(uint32_t id, pl_id_entry* table, size_t count, const void* ptr);

/// The id of the first row that holds the text or the pointer, else -1.
int pl_id_table_find_str(const char* name, const pl_id_entry* table, size_t count);
int pl_id_table_find_ptr(const void* ptr, const pl_id_entry* table, size_t count);

/// Ascending, with the ids read as signed numbers.
void pl_id_table_sort(pl_id_entry* table, size_t count);

/// pl_id_table_get for a table of names.
inline const char* pl_id_table_name(uint32_t id, std::span<const pl_id_entry> table) {
  return static_cast<const char*>(pl_id_table_get(id, table.data(), table.size()));
}
