// The allocator with a LOG2_CRIT line for each failure. None of these ends the process: they answer null, or -1.
#pragma once

#include <cstdarg>
#include <cstddef>

/// Zeroed, unlike os_malloc.
[[nodiscard]] void* safe_malloc(size_t size);
[[nodiscard]] void* safe_calloc(size_t count, size_t size);
[[nodiscard]] void* safe_realloc(void* block, size_t size);
[[nodiscard]] char* safe_strdup(const char* text);
[[gnu::format(printf, 2, 0)]] int safe_vasprintf(char** out, const char* fmt, va_list args);
[[gnu::format(printf, 2, 3)]] int safe_asprintf(char** out, const char* fmt, ...);
