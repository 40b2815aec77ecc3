#include "libpal/value/number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/hex.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t MAX_TEXT_SIZE = 8192;
constexpr size_t MAX_DIGITS = 1024;
/// Any mantissa is out of a double's range long before this exponent.
constexpr int MAX_BINARY_EXPONENT = 100'000;

constexpr value2 FAILED{.type = VALUE_TYPE_U64, .value = {.u64 = 0}};

int base_from_prefix(std::string_view text) {
  if (sv_istarts_with(text, "0x")) return 16;
  if (sv_istarts_with(text, "0b")) return 2;
  return text.starts_with('0') ? 8 : 10;
}

bool is_digit_of(int base, char c) {
  const int value = hex_table_value(c);
  return value >= 0 && value < base;
}

/// The first of the four integer types that holds `value`, then changed as the letters U and LL ask.
value2 typed_integer(uint64_t value, std::string_view suffix) {
  bool is_wide = value > UINT32_MAX;
  bool is_unsigned = value > (is_wide ? uint64_t{INT64_MAX} : uint64_t{INT32_MAX});
  int us = 0;
  int ls = 0;
  for (const char c : suffix) {
    if (ascii_lower(c) == 'u' && ++us == 1) {
      is_unsigned = true;
    } else if (ascii_lower(c) == 'l' && ++ls <= 2) {
      is_wide |= ls == 2;
    } else {
      break;
    }
  }
  if (is_wide) return {.type = is_unsigned ? VALUE_TYPE_U64 : VALUE_TYPE_I64, .value = {.u64 = value}};
  return {.type = is_unsigned ? VALUE_TYPE_U32 : VALUE_TYPE_I32, .value = {.u32 = static_cast<uint32_t>(value)}};
}

value2 typed_double(double value) { return {.type = VALUE_TYPE_DOUBLE, .value = {.real = value}}; }

/// Reads one constant. Its sign is kept apart, since negating within the type of the constant may lose it.
class constant_reader {
 public:
  constant_reader(const char* text, int base, bool report) : report_(report) {
    if (const std::string_view whole = sv_of(text); whole.size() < MAX_TEXT_SIZE) text_ = sv_trim(whole);
    rest_ = text_;
    base_ = base != 0 ? base : base_from_prefix(rest_);
    negative_ = sv_consume(rest_, "-");
    magnitude_ = read_magnitude();
  }

  bool negative() const { return negative_; }
  const value2& magnitude() const { return magnitude_; }

  value2 with_sign(value2 value) const {
    if (negative_ && value2_minus(&value) == VALUE2_WAS_NEGATIVE) complain("overflow ", "");
    return value;
  }

 private:
  value2 read_magnitude() {
    read_base_switch();
    const std::string_view start = rest_;
    const std::string_view whole = take_digits(base_);
    const bool binary_base = base_ == 2 || base_ == 16;
    const bool has_point = (binary_base || base_ == 8 || base_ == 10) && sv_consume(rest_, ".");
    const std::string_view fraction = has_point ? take_digits(base_) : "";
    if (whole.size() + fraction.size() >= MAX_DIGITS) return fail(" number too long\n");

    if (base_ == 10 && (has_point || sv_istarts_with(rest_, "e"))) return read_decimal_float(start);
    if (has_point || (binary_base && sv_istarts_with(rest_, "p"))) return read_binary_float(whole, fraction);
    return read_integer(whole);
  }

  void read_base_switch() {
    // In a hexadecimal text, "0b" is two digits.
    if (!sv_istarts_with(rest_, "0x") && (!sv_istarts_with(rest_, "0b") || is_digit_of(base_, 'b'))) return;
    base_ = base_from_prefix(rest_);
    rest_.remove_prefix(2);
  }

  value2 read_integer(std::string_view digits) const {
    const int base = base_ == 10 && digits.starts_with('0') ? 8 : base_;
    if (digits.empty() || !std::ranges::all_of(digits, [base](char c) { return is_digit_of(base, c); })) {
      return fail(" invalid digit\n");
    }
    uint64_t value = 0;
    bool overflow = false;
    for (const char c : digits) {
      overflow |= __builtin_mul_overflow(value, base, &value);
      overflow |= __builtin_add_overflow(value, hex_table_value(c), &value);
    }
    if (overflow) complain("", " integer constant overflow");
    return typed_integer(value, rest_);
  }

  value2 read_decimal_float(std::string_view start) {
    if (sv_istarts_with(rest_, "e") && !take_exponent()) return fail(" exponent digits\n");
    const std::string number{start.substr(0, start.size() - rest_.size())};
    return typed_double(std::strtod(number.c_str(), nullptr));
  }

  value2 read_binary_float(std::string_view whole, std::string_view fraction) {
    if (!sv_istarts_with(rest_, "p")) return fail(" exponent\n");
    const std::optional<int> exponent = take_exponent();
    if (!exponent) return fail(" exponent digits\n");

    // Digits beyond the precision of a double only scale the result.
    const int bits_per_digit = std::countr_zero(static_cast<unsigned>(base_));
    int scale = *exponent - bits_per_digit * static_cast<int>(fraction.size());
    uint64_t mantissa = 0;
    for (const char c : std::string{whole} + std::string{fraction}) {
      if (std::countl_zero(mantissa) >= bits_per_digit) {
        mantissa = mantissa << bits_per_digit | hex_table_value(c);
      } else {
        mantissa |= c != '0' ? 1 : 0;
        scale += bits_per_digit;
      }
    }
    return typed_double(std::ldexp(static_cast<double>(mantissa), scale));
  }

  std::string_view take_digits(int base) {
    const auto end = std::ranges::find_if_not(rest_, [base](char c) { return is_digit_of(base, c); });
    const std::string_view digits{rest_.begin(), end};
    rest_.remove_prefix(digits.size());
    return digits;
  }

  /// Takes the exponent's letter, its sign and its digits; nothing when it has no digits.
  std::optional<int> take_exponent() {
    rest_.remove_prefix(1);
    const bool below_zero = !sv_consume(rest_, "+") && sv_consume(rest_, "-");
    const std::string_view digits = take_digits(10);
    if (digits.empty()) return std::nullopt;
    const int exponent = std::min(sv_to_int<int>(digits).value_or(MAX_BINARY_EXPONENT), MAX_BINARY_EXPONENT);
    return below_zero ? -exponent : exponent;
  }

  void complain(const char* before, const char* after) const {
    if (!report_) return;
    PL_LOG_AS("str_parse_all_number_imp", LOG2_ERR, "%s[%s]%s", before, std::string{text_}.c_str(), after);
    pl_dump_stack();
  }

  value2 fail(const char* reason) const {
    complain("", reason);
    return FAILED;
  }

  bool report_;
  std::string_view text_;
  std::string_view rest_;
  int base_;
  bool negative_;
  value2 magnitude_;
};

}  // namespace

value2* str_parse_all_number_imp(value2* out, const char* text, int base, bool report) {
  const constant_reader constant{text, base, report};
  *out = constant.with_sign(constant.magnitude());
  return out;
}

uint64_t str_to_u64(const char* text) {
  value2 number;
  return value2_get_u64(str_parse_all_number_imp(&number, text, 10, false));
}

int64_t str_to_i64(const char* text) {
  const constant_reader constant{text, 10, false};
  value2 number = constant.magnitude();
  if (number.type == VALUE_TYPE_U32) number = {.type = VALUE_TYPE_I64, .value = {.i64 = number.value.u32}};
  number = constant.with_sign(number);
  return value2_get_i64(&number);
}

double str_to_double(const char* text) {
  const constant_reader constant{text, 10, false};
  const double magnitude = value2_get_double(&constant.magnitude());
  return constant.negative() ? -magnitude : magnitude;
}

uint64_t str_hex_to_u64(const char* text) {
  value2 number;
  return value2_get_u64(str_parse_all_number_imp(&number, text, 16, false));
}
