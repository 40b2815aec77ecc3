// Bytes as hexadecimal text: written in lower case, read in either. A new block is freed with os_free.
#pragma once

#include <cstddef>
#include <cstdint>

/// The value of a digit, or -1.
int hex_table_value(char c);
bool hex_digit_get(uint8_t* out, char c);

/// As a count: the bytes are a text, without its NUL.
inline constexpr size_t STR_HEX_WHOLE_TEXT = SIZE_MAX;

/// Answers the length written, or -1 when `out` is too small. A null `out` asks for the size needed.
int str_bin2hex(const void* bytes, size_t count, char* out, size_t size);
/// Answers false, with `out` empty, when it is too small.
bool str_bin2hex_buf(const void* bytes, size_t count, char* out, size_t size);
[[nodiscard]] char* str_bin2hex_alloc(const void* bytes, size_t count);
[[nodiscard]] char* str_str2hex_alloc(const char* text);

/// Answers the byte count, without the NUL that `add_nul` appends, or -1. A null `out` asks for the size needed.
int str_hex2bin(const char* hex, bool add_nul, void* out, size_t size);
/// Each gives null for a malformed text.
[[nodiscard]] uint8_t* str_hex2bin_alloc(const char* hex, size_t* count);
/// First deletes spaces, tabs and line ends from `hex`.
[[nodiscard]] uint8_t* str_hex2bin_alloc_blank(char* hex, size_t* count);
[[nodiscard]] char* str_hex2str_alloc(const char* hex);
/// The decoded text must be one or more pairs of decimal digits. Unless `keep` is set, each pair is swapped.
[[nodiscard]] char* str_hex2digits_alloc(const char* hex, bool keep);

inline constexpr char STR_HEX_MASK_FIXED = '_';
inline constexpr char STR_HEX_MASK_ANY = '?';

/// Decodes a pattern like "41??42", in which '?' is any one byte, into two new arrays. Answers their length, or -1; for
/// 0 and -1 both are null.
int str_hex_pattern_alloc(const char* pattern, uint8_t** value, size_t* count, char** mask);

/// Skips "_ -.:" between pairs. Answers the byte count, or -1.
int str_hex2bin_skip_sep(const char* hex, size_t length, void* out, size_t size);
/// Decodes exactly `length` digits.
bool str_hex2bin_n(const char* hex, size_t length, void* out, size_t size, size_t* count);
/// Pairs with `separator` between them, unless that is 0. Answers 0, or 1 for a malformed text or a full `out`.
int str_hex_sep2bin(const char* hex, char separator, void* out, size_t size);
