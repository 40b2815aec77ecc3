/*
 * Turns decimal and hexadecimal text into integers of fixed width, and answers a refusal with 0.
 * The public functions pass their own names down, so that the log names the one that was called.
 * The text is checked for room and trimmed first; then magnitude parses the digits as 64 bits and
 * compares the value with the limit of the narrower type. Signs are known only to the signed path,
 * which takes one off before the digits are checked.
 */
#include "libpal/string/number.h"

#include <limits>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t MAX_TEXT_SIZE = 4096;

struct radix {
  int base;
  std::string_view digits;
  size_t zero_bits;  ///< How many low bits each further place clears in a digit's weight.
};

constexpr radix DECIMAL{.base = 10, .digits = "0123456789", .zero_bits = 1};
constexpr radix HEXADECIMAL{.base = 16, .digits = "0123456789abcdefABCDEF", .zero_bits = 4};

void log_refusal(const char* reader, int level, const char* reason, std::string_view text) {
  PL_LOG_AS(reader, level, "%s [%.*s]", reason, static_cast<int>(text.size()), text.data());
  if (level == LOG2_ERR) pl_dump_stack();
}

/// The trimmed text; an empty one has been logged.
std::string_view number_text(const char* reader, std::string_view text) {
  // A text without room is treated as an empty one, so both end in the same warning and in 0.
  const std::string_view number = str_check_room(MAX_TEXT_SIZE, text) ? sv_trim(text) : "";
  if (number.empty()) log_refusal(reader, LOG2_WARN, "null str", text);
  return number;
}

/// The value of `digits`, which are the end of `number`; 0 when they are refused.
uint64_t magnitude(const char* reader, std::string_view number, std::string_view digits, const radix& form,
                   uint64_t max, const char* too_large) {
  // number_text has already logged an empty number, so it is not logged a second time here.
  if (digits.empty()) return 0;
  if (!sv_trim_left(digits, form.digits).empty()) {
    log_refusal(reader, LOG2_WARN, "illegal char", number);
    return 0;
  }
  // The characters were checked above, so a missing value here means a number that does not fit in
  // 64 bits.
  const std::optional<uint64_t> value = sv_to_int<uint64_t>(digits, form.base);
  if (value && *value <= max) return *value;
  log_refusal(reader, LOG2_ERR, too_large, number);
  return 0;
}

template <std::signed_integral T>
T read_signed(const char* reader, const char* text) {
  PL_ASSERT(text != nullptr, "(src) != NULL");
  const std::string_view number = number_text(reader, text);
  std::string_view digits = number;
  // '-' is tried only when no '+' was taken: "+-5" leaves "-5" as the digits, which is refused as
  // an illegal character.
  const bool negative = !sv_consume(digits, "+") && sv_consume(digits, "-");
  // The negative side reaches one further than the positive. For int32_t, "-2147483648" has the
  // magnitude 2147483648, which is allowed only with the sign; negated as unsigned 64 bits and
  // cast, it gives the lowest int32_t.
  const uint64_t max = uint64_t{std::numeric_limits<T>::max()} + (negative ? 1 : 0);
  const uint64_t value = magnitude(reader, number, digits, DECIMAL, max, "overflow");
  return static_cast<T>(negative ? -value : value);
}

template <std::unsigned_integral T>
T read_unsigned(const char* reader, const char* text, const radix& form) {
  PL_ASSERT(text != nullptr, "s!=NULL");
  const std::string_view number = number_text(reader, text);
  // Chooses only the wording of the log. For uint8_t in hexadecimal the limit is 8 / 4 = 2 places,
  // so "100" is "overlimit", while decimal "300" stays within 8 / 1 = 8 places and is "overflow".
  // Leading zeros do not count.
  const bool beyond_every_bit = sv_trim_left(number, "0").size() > std::numeric_limits<T>::digits / form.zero_bits;
  return static_cast<T>(magnitude(reader, number, number, form, std::numeric_limits<T>::max(),
                                  beyond_every_bit ? "overlimit" : "overflow"));
}

}  // namespace

int32_t str_atoi(const char* text) { return read_signed<int32_t>(__func__, text); }
int64_t str_atoll(const char* text) { return read_signed<int64_t>(__func__, text); }

uint64_t str_ato64u(const char* text) { return read_unsigned<uint64_t>(__func__, text, DECIMAL); }
uint32_t str_ato32u(const char* text) { return read_unsigned<uint32_t>(__func__, text, DECIMAL); }
uint16_t str_ato16u(const char* text) { return read_unsigned<uint16_t>(__func__, text, DECIMAL); }
uint8_t str_ato8u(const char* text) { return read_unsigned<uint8_t>(__func__, text, DECIMAL); }

uint64_t str_ato64x(const char* text) { return read_unsigned<uint64_t>(__func__, text, HEXADECIMAL); }
uint32_t str_ato32x(const char* text) { return read_unsigned<uint32_t>(__func__, text, HEXADECIMAL); }
uint16_t str_ato16x(const char* text) { return read_unsigned<uint16_t>(__func__, text, HEXADECIMAL); }
uint8_t str_ato8x(const char* text) { return read_unsigned<uint8_t>(__func__, text, HEXADECIMAL); }
