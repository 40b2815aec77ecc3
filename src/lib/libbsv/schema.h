// Record schemas. A record is packed unsigned numbers followed by NUL-terminated strings, and a text like
// "sec-u64,level-u8,tag|msg-str" describes it. A compiled schema never changes, so threads may share one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libpal/basic/owner.h"
#include "libpal/value/value.h"

inline constexpr size_t BSV_FIELD_NAME_SIZE = 32;

struct bsv_field {
  char name[BSV_FIELD_NAME_SIZE];
  val_type type;
  int size;    ///< -1 for a string.
  int offset;  ///< -1 for every string but the first: where it starts depends on the record.
};

struct bsv_value {
  std::vector<bsv_field> val;
  size_t first_str;  ///< The index of the first string field.
  std::endian order;
};

/// Answers the number of fields, or logs and answers -1. Fills the fields of `schema` unless that is null.
int value_get_info(bsv_value* schema, const char* text);

[[nodiscard]] bsv_value* bsv_value_init(const char* text, bool big_endian);
void bsv_value_exit(bsv_value* schema);
using bsv_value_ptr = pl_owner<bsv_value, bsv_value_exit>;

size_t bsv_value_get_count(const bsv_value* schema);
/// Null for an index outside the table.
const bsv_field* bsv_value_get_name(const bsv_value* schema, size_t idx);

/// Both answer 0, or -1 when the schema lacks the field or the record does not hold all of it. A string points into
/// the record; a number of up to 32 bits is in `u32`.
int bsv_value_get(value2* out, const bsv_value* schema, const void* record, size_t len, size_t idx);
int bsv_value_get_by_name(const bsv_value* schema, const void* record, size_t len, const char* name, value2* out);

/// Where bsv_value_get fails, or the field is of the other kind, these answer 0 or null.
uint8_t bsv_value_get_u8(const bsv_value* schema, const void* record, size_t len, size_t idx);
uint16_t bsv_value_get_u16(const bsv_value* schema, const void* record, size_t len, size_t idx);
uint32_t bsv_value_get_u32(const bsv_value* schema, const void* record, size_t len, size_t idx);
uint64_t bsv_value_get_u64(const bsv_value* schema, const void* record, size_t len, size_t idx);
const char* bsv_value_get_str(const bsv_value* schema, const void* record, size_t len, size_t idx);
