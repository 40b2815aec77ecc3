// Base64 in the standard alphabet, and in the URL-safe one that pads with ','. A new block is freed with os_free.
#pragma once

#include <cstddef>
#include <cstdint>

enum str_base64_flag : int {
  STR_BASE64_STD = 0,
  STR_BASE64_URL = 1,
};

/// The room for the text of `count` bytes, with its NUL.
constexpr size_t str_base64_encoded_size(size_t count) { return (count + 2) / 3 * 4 + 1; }

/// Answers the length of the text, or logs and answers -1.
int str_base64_encode_imp(const void* bytes, size_t count, char* out, size_t size, str_base64_flag flag);
int str_base64_encode(const void* bytes, size_t count, char* out, size_t size);
int str_base64url_encode(const void* bytes, size_t count, char* out, size_t size);
[[nodiscard]] char* str_base64_encode_alloc(const void* bytes, size_t count);
[[nodiscard]] char* str_base64url_encode_alloc(const void* bytes, size_t count);

/// Encodes a text with its NUL. Answers `out`, empty after a failure.
char* str_base64_encode_buf_imp(const char* text, char* out, size_t size, str_base64_flag flag);
char* str_base64_encode_str_buf(const char* text, char* out, size_t size);
char* str_base64url_encode_str_buf(const char* text, char* out, size_t size);
/// Encodes a text without its NUL. Answers 0, or -1 with `out` empty.
int str_base64_encode_str(const char* text, char* out, size_t size);

/// Reads either alphabet up to the first padding. Answers the byte count, or -1.
int str_base64_decode(const char* text, void* out, size_t size);
[[nodiscard]] uint8_t* str_base64_decode_alloc(const char* text, size_t* count);
/// Decodes into a terminated text. Answers `out`, empty after a failure.
char* str_base64_decode_buf(const char* text, char* out, size_t size);
