#include "libpal/value/value.h"

#include <cmath>
#include <limits>
#include <utility>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/number.h"

namespace {

int unsupported(const value2* v, const char* caller) {
  PL_LOG_AS(caller, LOG2_ERR, "unsupport type=%d\n", v->type);
  return -1;
}

int not_a_number(const value2* v, const char* caller) {
  unsupported(v, caller);
  pl_dump_stack();
  return -1;
}

/// A plain cast is undefined for a double that T does not hold.
template <typename T>
T from_double(double real) {
  using limits = std::numeric_limits<T>;
  if constexpr (limits::is_integer) {
    if (std::isnan(real)) return 0;
    if (real <= static_cast<double>(limits::min())) return limits::min();
    if (real >= static_cast<double>(limits::max())) return limits::max();
  }
  return static_cast<T>(real);
}

template <typename T>
T number_as(const value2* v, const char* caller) {
  switch (v->type) {
    case VALUE_TYPE_I32: return static_cast<T>(v->value.i32);
    case VALUE_TYPE_U32: return static_cast<T>(v->value.u32);
    case VALUE_TYPE_I64: return static_cast<T>(v->value.i64);
    case VALUE_TYPE_U64: return static_cast<T>(v->value.u64);
    case VALUE_TYPE_DOUBLE: return from_double<T>(v->value.real);
    default: return static_cast<T>(not_a_number(v, caller));
  }
}

/// Wraps for an integer that has no negative within its type.
template <typename T>
int negate(T& number) {
  const bool was_negative = std::is_signed_v<T> && number < T{};
  if constexpr (std::is_integral_v<T>) {
    number = static_cast<T>(-static_cast<std::make_unsigned_t<T>>(number));
  } else {
    number = -number;
  }
  return was_negative ? VALUE2_WAS_NEGATIVE : 0;
}

/// The int that the value holds or points to; null for any other type.
template <typename Value>
auto int_of(Value* v) -> decltype(&v->value.i32) {
  if (v->type == VALUE_TYPE_INT) return &v->value.i32;
  return v->type == VALUE_TYPE_INT_REF ? v->value.int_ref : nullptr;
}

}  // namespace

bool value2_has_int(const value2* v) { return int_of(v) != nullptr; }

int value2_set_str(value2* v, const char* text) {
  int* const number = int_of(v);
  if (number == nullptr) return unsupported(v, __func__);
  *number = str_atoi(text);
  return 0;
}

int value2_get_str(const value2* v, char* buf, size_t len) {
  const int* const number = int_of(v);
  if (number == nullptr) return unsupported(v, __func__);
  return std::cmp_less(str_sprintf_s(buf, len, "%d", *number), len) ? 0 : -1;
}

uint64_t value2_get_u64(const value2* v) { return number_as<uint64_t>(v, __func__); }

int64_t value2_get_i64(const value2* v) { return number_as<int64_t>(v, __func__); }

double value2_get_double(const value2* v) { return number_as<double>(v, __func__); }

int value2_minus(value2* v) {
  switch (v->type) {
    case VALUE_TYPE_I32: return negate(v->value.i32);
    case VALUE_TYPE_U32: return negate(v->value.u32);
    case VALUE_TYPE_I64: return negate(v->value.i64);
    case VALUE_TYPE_U64: return negate(v->value.u64);
    case VALUE_TYPE_DOUBLE: return negate(v->value.real);
    default: return not_a_number(v, __func__);
  }
}
