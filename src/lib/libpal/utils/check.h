// Checks of values that come from outside.
#pragma once

/// `value` when it lies in min..max, else `fix`, with a warning when `name` is given. A `max` of 0 sets no limit.
int var_int_check(int value, const char* name, int min, int max, int fix);

inline constexpr unsigned STR_CHARSET_LETTERS = 0x1;
inline constexpr unsigned STR_CHARSET_DIGITS = 0x2;
inline constexpr unsigned STR_CHARSET_HEX_DIGITS = 0x4;

/// Whether every character belongs to one of the ASCII `classes`; true for an empty text.
bool str_check_charset(const char* text, unsigned classes);
