// Sizes and durations as text. Each writer answers its buffer, which is empty when the text does not fit.
#pragma once

#include <cstddef>
#include <cstdint>

/// Reads texts like "4096", "10k" (10240), "10kb" (10000) and "1.5M". Every failure gives 0.
uint64_t str_size_parse(const char* text);

inline constexpr size_t STR_SIZE_TEXT_SIZE = 21;

/// The rounded quotient; or, for a divisor of 0, the size with a binary unit, as in "1.5K".
char* str_size_fmt(uint64_t value, uint64_t divisor, char* buf, size_t len);
/// Into a buffer that belongs to the calling thread and lasts until its next call.
const char* str_size_fmt(uint64_t value, uint64_t divisor);

/// "999 ms" or "1.500 s"; "N/A" for UINT64_MAX.
char* str_elapsed_fmt(uint64_t ms, char* buf, size_t len);
/// "1 day 2 hours 3 minutes" or "1.500 seconds". A negative duration leaves `buf` as it was.
char* str_duration_fmt(double seconds, char* buf, size_t len);
/// "1_02:03:04.500", without leading days and hours that are 0. A negative duration leaves `buf` as it was.
char* str_clock_fmt(double seconds, char* buf, size_t len);
/// "1 year 2 months 3 days 4 hours ".
char* str_hours_fmt(uint32_t hours, char* buf, size_t len);
