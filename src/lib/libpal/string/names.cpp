#include "libpal/string/names.h"

#include <algorithm>

#include "libpal/string/bounded.h"
#include "libpal/string/search.h"
#include "libpal/string/view.h"

namespace {

constexpr struct {
  unsigned flag;
  const char* set;
} REFUSED_SETS[] = {
    {STR_NAME_NO_FORBIDDEN, STR_NAME_FORBIDDEN},
    {STR_NAME_NO_QUERY_CHARS, "&="},
    {STR_NAME_NO_AMPERSAND, "&"},
    {STR_NAME_NO_BRACKETS, "[]"},
};

}  // namespace

bool str_is_name_valid(const char* name) { return !sv_contains_any(sv_of(name), STR_NAME_FORBIDDEN); }

bool str_is_key_valid(const char* key) { return !sv_contains_any(sv_of(key), STR_KEY_FORBIDDEN); }

bool str_is_raw_val_valid(const char* value) { return !sv_contains_any(sv_of(value), STR_RAW_VAL_FORBIDDEN); }

bool str_is_digits(const char* text) { return std::ranges::all_of(sv_of(text), ascii_is_digit); }

bool str_is_ipv6(const char* text) { return str_count_chr(text, ':') >= 2; }

bool str_name_check(const char* name, unsigned flags, char* message) {
  if ((flags & STR_NAME_NO_EMPTY) != 0 && sv_of(name).empty()) {
    str_safecopy(message, STR_NAME_MESSAGE_SIZE, "Can't be empty");
    return false;
  }
  for (const auto& [flag, set] : REFUSED_SETS) {
    if ((flags & flag) == 0 || !sv_contains_any(sv_of(name), set)) continue;
    str_sprintf_s(message, STR_NAME_MESSAGE_SIZE, "Can't Contain [%s]", set);
    return false;
  }
  return true;
}
