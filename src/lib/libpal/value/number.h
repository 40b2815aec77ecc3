// Numbers written like the constants of a C source.
#pragma once

#include <cstdint>

#include "libpal/value/value.h"

/// Fills and answers `out`, with the type that a compiler for a 32-bit machine gives the constant. A `base` of 0 takes
/// the base from the prefix. A failure gives 0 as VALUE_TYPE_U64, and is logged when `report` is set.
value2* str_parse_all_number_imp(value2* out, const char* text, int base, bool report);

/// In base 10, where a leading 0 still means octal and "0x" hexadecimal. A failure gives 0.
uint64_t str_to_u64(const char* text);
int64_t str_to_i64(const char* text);
double str_to_double(const char* text);
uint64_t str_hex_to_u64(const char* text);
