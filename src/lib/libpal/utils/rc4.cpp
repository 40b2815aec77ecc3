#include "libpal/utils/rc4.h"

#include <iterator>
#include <numeric>
#include <utility>

void pl_rc4_setup(pl_rc4_ctx* ctx, const void* key, size_t key_len) {
  const auto* const key_bytes = static_cast<const uint8_t*>(key);
  std::iota(std::begin(ctx->S), std::end(ctx->S), 0);
  uint8_t j = 0;
  for (size_t i = 0; i < std::size(ctx->S); ++i) {
    j += ctx->S[i] + (key_len > 0 ? key_bytes[i % key_len] : 0);
    std::swap(ctx->S[i], ctx->S[j]);
  }
  ctx->i = ctx->j = 0;
}

void pl_rc4_crypt(pl_rc4_ctx* ctx, const void* in, void* out, size_t len) {
  uint8_t i = 0;
  uint8_t j = 0;
  for (size_t at = 0; at < len; ++at) {
    j += ctx->S[++i];
    std::swap(ctx->S[i], ctx->S[j]);
    const uint8_t index = ctx->S[i] + ctx->S[j];
    static_cast<uint8_t*>(out)[at] = static_cast<const uint8_t*>(in)[at] ^ ctx->S[index];
  }
}
