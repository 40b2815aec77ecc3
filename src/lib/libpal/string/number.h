// Integers from text. White space at the ends is ignored. A text that is empty, malformed or out of range is logged
// and gives 0; where that must be told from "0", use sv_to_int.
#pragma once

#include <cstdint>

/// An optional sign, and decimal digits.
int32_t str_atoi(const char* text);
int64_t str_atoll(const char* text);

/// Decimal digits only.
uint64_t str_ato64u(const char* text);
uint32_t str_ato32u(const char* text);
uint16_t str_ato16u(const char* text);
uint8_t str_ato8u(const char* text);

/// Hexadecimal digits only, without "0x".
uint64_t str_ato64x(const char* text);
uint32_t str_ato32x(const char* text);
uint16_t str_ato16x(const char* text);
uint8_t str_ato8x(const char* text);
