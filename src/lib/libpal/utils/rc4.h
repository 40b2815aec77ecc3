// The RC4 stream cipher, which stored passwords and binary log packets use. It hides a text; it does not protect it.
#pragma once

#include <cstddef>
#include <cstdint>

struct pl_rc4_ctx {
  uint8_t S[256];
  uint32_t i;
  uint32_t j;
};

/// An empty key counts as one zero byte.
void pl_rc4_setup(pl_rc4_ctx* ctx, const void* key, size_t key_len);
/// The keystream's indices restart with every call, so a message takes one set-up and one call. `out` may be `in`.
void pl_rc4_crypt(pl_rc4_ctx* ctx, const void* in, void* out, size_t len);
