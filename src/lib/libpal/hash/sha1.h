// SHA-1, as in FIPS 180-1.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t SHA1_DIGEST_SIZE = 20;

struct sha1_ctx {
  uint32_t state[5];
  uint32_t count[2];  ///< The length in bits, low word first.
  uint8_t buffer[64];
};

void sha1_init(sha1_ctx* ctx);
void sha1_update(sha1_ctx* ctx, const void* data, size_t len);
/// Wipes the context.
void sha1_final(sha1_ctx* ctx, uint8_t digest[SHA1_DIGEST_SIZE]);
void hash_sha1(const void* data, size_t len, uint8_t digest[SHA1_DIGEST_SIZE]);

/// A running context as text, the same on every host. `out` is empty when the text does not fit; 256 bytes hold any.
void sha1_ctx_save(const sha1_ctx* ctx, char* out, size_t size);
/// Answers -1, with the context as it was, unless the text has 71 fields.
int sha1_ctx_load(const char* text, sha1_ctx* ctx);
