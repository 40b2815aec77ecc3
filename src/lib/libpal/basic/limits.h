// Buffer sizes that recur in every layer. Each counts the terminating NUL.
#pragma once

#include <cstddef>

inline constexpr size_t PL_MAX_PATH = 4096;
inline constexpr size_t PL_MAX_URL = 8192;
