// Dotted versions of up to four decimal parts.
#pragma once

#include <cstdint>

/// Sixteen bits for each part, the first one highest. More than four parts, or a first part of 0, give 0.
uint64_t str_ver_pack(const char* text);

/// Answers 1 when `a` is newer, 0 when the two are equal, and -1 when `a` is older.
int str_ver_cmp(const char* a, const char* b);
