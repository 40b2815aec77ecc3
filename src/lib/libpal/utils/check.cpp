#include "libpal/utils/check.h"

#include <algorithm>

#include "libpal/basic/log.h"
#include "libpal/string/hex.h"
#include "libpal/string/view.h"

namespace {

unsigned classes_of(char c) {
  return (ascii_is_letter(c) ? STR_CHARSET_LETTERS : 0) | (ascii_is_digit(c) ? STR_CHARSET_DIGITS : 0) |
         (hex_table_value(c) >= 0 ? STR_CHARSET_HEX_DIGITS : 0);
}

}  // namespace

int var_int_check(int value, const char* name, int min, int max, int fix) {
  if (value < min) {
    if (name != nullptr) PL_LOG(LOG2_WARN, "[%s]=%d < min=%d fix=%d", name, value, min, fix);
    return fix;
  }
  if (max != 0 && value > max) {
    if (name != nullptr) PL_LOG(LOG2_WARN, "[%s]=%d > max=%d fix=%d", name, value, max, fix);
    return fix;
  }
  return value;
}

bool str_check_charset(const char* text, unsigned classes) {
  return std::ranges::all_of(sv_of(text), [classes](char c) { return (classes_of(c) & classes) != 0; });
}
