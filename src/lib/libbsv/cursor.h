// Writing and reading the fields of a record one after the other. Private to this library.
#pragma once

#include <concepts>
#include <cstdint>

#include "libbsv/schema.h"
#include "libpal/basic/byte_order.h"

/// The caller makes sure of the room.
class bsv_number_writer {
 public:
  bsv_number_writer(std::endian order, uint8_t* start) : order_(order), next_(start) {}

  template <std::integral T>
  void put(std::type_identity_t<T> number) {
    store_int<T>(order_, next_, number);
    next_ += sizeof(T);
  }

  uint8_t* end() const { return next_; }

 private:
  std::endian order_;
  uint8_t* next_;
};

class bsv_field_reader {
 public:
  bsv_field_reader(const bsv_value* schema, const void* record, size_t len)
      : schema_(schema), record_(record), len_(len) {}

  /// Answers false when the record lacks one of the fields, or the schema gives it another kind.
  template <typename... Fields>
  [[nodiscard]] bool read(Fields&... fields) {
    return (take(fields) && ...);
  }

 private:
  bool next(value2& field) { return bsv_value_get(&field, schema_, record_, len_, idx_++) == 0; }

  template <std::unsigned_integral T>
  bool take(T& number) {
    value2 field{};
    if (!next(field) || field.type == VALUE_TYPE_STRING) return false;
    number = static_cast<T>(field.type == VALUE_TYPE_U64 ? field.value.u64 : field.value.u32);
    return true;
  }

  bool take(const char*& text) {
    value2 field{};
    if (!next(field) || field.type != VALUE_TYPE_STRING) return false;
    text = field.value.text;
    return true;
  }

  const bsv_value* schema_;
  const void* record_;
  size_t len_;
  size_t idx_ = 0;
};
