#include "libpal/utils/compare.h"

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"

namespace {

int cmp_texts(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

/// What cmp_operand has put into a pointer.
template <typename T>
T operand_value(const void* operand) {
  return static_cast<T>(reinterpret_cast<uintptr_t>(operand));
}

template <typename T>
int cmp_operands(const void* a, const void* b) {
  const T left = operand_value<T>(a);
  const T right = operand_value<T>(b);
  return cmp_pointees<T>(&left, &right);
}

template <typename T>
int cmp_operand_to_pointee(const void* key, const void* element) {
  const T value = operand_value<T>(key);
  return cmp_pointees<T>(&value, element);
}

const void* pointer_at(const void* address) { return *static_cast<const void* const*>(address); }

/// `Cmp` of the pointers at two addresses.
template <pl_cmp_fn Cmp>
int cmp_indirect(const void* a, const void* b) {
  return Cmp(pointer_at(a), pointer_at(b));
}

template <pl_cmp_fn Cmp>
int cmp_key_to_indirect(const void* key, const void* element) {
  return Cmp(key, pointer_at(element));
}

struct cmp_pair {
  pl_cmp_fn ascending;
  pl_cmp_fn descending;

  pl_cmp_fn pick(bool descend) const { return descend ? descending : ascending; }
};

template <pl_cmp_fn Cmp>
constexpr cmp_pair BOTH_WAYS{Cmp, cmp_reversed<Cmp>};

template <typename Procs>
struct cmp_row {
  val_type type;
  Procs procs;
};

constexpr cmp_row<cmp_pair> cmp_val_table[] = {
    {VALUE_TYPE_STRING, BOTH_WAYS<cmp_texts>},
    {VALUE_TYPE_STRING_REF, BOTH_WAYS<cmp_indirect<cmp_texts>>},
    {VALUE_TYPE_CHAR, BOTH_WAYS<cmp_operands<signed char>>},
    {VALUE_TYPE_CHAR_REF, BOTH_WAYS<cmp_pointees<signed char>>},
    {VALUE_TYPE_INT, BOTH_WAYS<cmp_operands<int>>},
    {VALUE_TYPE_INT_REF, BOTH_WAYS<cmp_pointees<int>>},
    {VALUE_TYPE_U64, BOTH_WAYS<cmp_pointees<uint64_t>>},
    {VALUE_TYPE_U64_REF, BOTH_WAYS<cmp_pointees<uint64_t>>},
    {VALUE_TYPE_POINTER, BOTH_WAYS<cmp_operands<uintptr_t>>},
    {VALUE_TYPE_POINTER_REF, BOTH_WAYS<cmp_indirect<cmp_operands<uintptr_t>>>},
};

constexpr cmp_row<pl_cmp_fn> cmp2_val_table[] = {
    {VALUE_TYPE_STRING_REF, cmp_key_to_indirect<cmp_texts>},
    {VALUE_TYPE_CHAR_REF, cmp_operand_to_pointee<signed char>},
    {VALUE_TYPE_INT_REF, cmp_operand_to_pointee<int>},
    {VALUE_TYPE_U64_REF, cmp_pointees<uint64_t>},
    {VALUE_TYPE_POINTER_REF, cmp_key_to_indirect<cmp_operands<uintptr_t>>},
};

/// Null comparators for a type without a row.
template <typename Procs, size_t N>
Procs procs_for(const cmp_row<Procs> (&table)[N], val_type type, const char* caller) {
  const auto* const row = std::ranges::find(table, type, &cmp_row<Procs>::type);
  if (row != std::end(table)) return row->procs;
  PL_LOG_AS(caller, LOG2_ERR, "val_type=%d not support\n", type);
  pl_dump_stack();
  return {};
}

}  // namespace

pl_cmp_fn cmp_val_get_proc(val_type type, bool descending) {
  return procs_for(cmp_val_table, type, __func__).pick(descending);
}

pl_cmp_fn cmp2_val_get_find_proc(val_type type) { return procs_for(cmp2_val_table, type, __func__); }

pl_cmp_fn cmp_array_get_proc(uint32_t mode, pl_cmp_fn cmp, bool descending) {
  if (cmp != nullptr) return cmp;
  if ((mode & CMP_ARRAY_TEXT) != 0) return cmp_val_get_proc(VALUE_TYPE_STRING_REF, descending);
  if ((mode & CMP_ARRAY_ADDRESS) != 0) return cmp_val_get_proc(VALUE_TYPE_POINTER_REF, descending);
  if ((mode & CMP_ARRAY_RECORD_TEXT) != 0) return BOTH_WAYS<cmp_indirect<cmp_indirect<cmp_texts>>>.pick(descending);
  PL_LOG(LOG2_ERR, "mode=0x%x not support\n", mode);
  pl_dump_stack();
  return nullptr;
}
