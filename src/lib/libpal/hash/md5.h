// MD5, as in RFC 1321.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t MD5_DIGEST_SIZE = 16;
inline constexpr size_t MD5_HEX_SIZE = 2 * MD5_DIGEST_SIZE + 1;

struct md5_ctx {
  uint32_t state[4];
  uint32_t bits[2];  ///< The length in bits, low word first.
  uint8_t in[64];
};

void md5_init(md5_ctx* ctx);
void md5_update(md5_ctx* ctx, const void* data, size_t len);
/// Wipes the context.
void md5_final(md5_ctx* ctx, uint8_t digest[MD5_DIGEST_SIZE]);
void hash_md5(const void* data, size_t len, uint8_t digest[MD5_DIGEST_SIZE]);

/// A running context as text, the same on every host. `out` is empty when the text does not fit; 256 bytes hold any.
void md5_ctx_save(const md5_ctx* ctx, char* out, size_t size);
/// Answers -1, with the context as it was, unless the text has 70 fields.
int md5_ctx_load(const char* text, md5_ctx* ctx);

/// In lower-case digits. An empty text gives an empty output, and not its digest.
void hash_md5_hex(const char* text, char out[MD5_HEX_SIZE]);

/// Both answer -1 when the file cannot be opened or read; `out` is then empty.
[[nodiscard]] int hash_md5_file(const char* path, uint8_t digest[MD5_DIGEST_SIZE]);
[[nodiscard]] int hash_md5_file_hex(const char* path, char out[MD5_HEX_SIZE]);
