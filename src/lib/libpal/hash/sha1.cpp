#include "libpal/hash/sha1.h"

#include <cstring>

#include "libpal/basic/byte_order.h"
#include "libpal/hash/block_digest.h"

namespace {

constexpr size_t STEPS = 80;
constexpr size_t STEPS_PER_ROUND = 20;
constexpr uint32_t ROUND_CONSTANTS[] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

uint32_t mix(size_t round, uint32_t b, uint32_t c, uint32_t d) {
  switch (round) {
    case 0: return (b & c) | (~b & d);
    case 2: return (b & c) | (b & d) | (c & d);
    default: return b ^ c ^ d;
  }
}

void compress(uint32_t* state, const uint8_t* block) {
  uint32_t w[STEPS];
  for (size_t t = 0; t < STEPS; ++t) {
    w[t] = t < 16 ? load_be<uint32_t>(block + 4 * t) : std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  }

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (size_t t = 0; t < STEPS; ++t) {
    const size_t round = t / STEPS_PER_ROUND;
    const uint32_t next = std::rotl(a, 5) + mix(round, b, c, d) + e + w[t] + ROUND_CONSTANTS[round];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

block_digest digest_of(sha1_ctx* ctx) {
  return {.state = ctx->state,
          .bit_count = ctx->count,
          .pending = ctx->buffer,
          .compress = compress,
          .order = std::endian::big};
}

}  // namespace

void sha1_init(sha1_ctx* ctx) { *ctx = {.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}}; }

void sha1_update(sha1_ctx* ctx, const void* data, size_t len) { digest_of(ctx).update(data, len); }

void sha1_final(sha1_ctx* ctx, uint8_t digest[SHA1_DIGEST_SIZE]) {
  digest_of(ctx).finish(digest);
  explicit_bzero(ctx, sizeof *ctx);
}

void hash_sha1(const void* data, size_t len, uint8_t digest[SHA1_DIGEST_SIZE]) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data, len);
  sha1_final(&ctx, digest);
}

void sha1_ctx_save(const sha1_ctx* ctx, char* out, size_t size) {
  sha1_ctx copy = *ctx;
  digest_of(&copy).save(out, size);
}

int sha1_ctx_load(const char* text, sha1_ctx* ctx) { return digest_of(ctx).load(text); }
