#include "libpal/hash/md5.h"

#include <cstring>

#include "libpal/basic/byte_order.h"
#include "libpal/hash/block_digest.h"
#include "libpal/string/hex.h"

namespace {

constexpr size_t STEPS = 64;
constexpr size_t BLOCK_WORDS = 16;

/// The first 32 bits of the fraction of |sin(step + 1)|.
constexpr uint32_t SINES[STEPS] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

/// A round reads every word of the block once, from `first_word` on in strides.
struct round_plan {
  uint8_t first_word;
  uint8_t stride;
  uint8_t shifts[4];
};

constexpr round_plan ROUNDS[] = {
    {0, 1, {7, 12, 17, 22}}, {1, 5, {5, 9, 14, 20}}, {5, 3, {4, 11, 16, 23}}, {0, 7, {6, 10, 15, 21}}};

uint32_t mix(size_t round, uint32_t b, uint32_t c, uint32_t d) {
  switch (round) {
    case 0: return (b & c) | (~b & d);
    case 1: return (b & d) | (c & ~d);
    case 2: return b ^ c ^ d;
    default: return c ^ (b | ~d);
  }
}

void compress(uint32_t* state, const uint8_t* block) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (size_t step = 0; step < STEPS; ++step) {
    const size_t round = step / BLOCK_WORDS;
    const round_plan& plan = ROUNDS[round];
    const size_t word = (plan.first_word + plan.stride * step) % BLOCK_WORDS;
    const uint32_t sum = a + mix(round, b, c, d) + load_le<uint32_t>(block + 4 * word) + SINES[step];
    a = d;
    d = c;
    c = b;
    b += std::rotl(sum, plan.shifts[step % 4]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

block_digest digest_of(md5_ctx* ctx) {
  return {.state = ctx->state,
          .bit_count = ctx->bits,
          .pending = ctx->in,
          .compress = compress,
          .order = std::endian::little};
}

}  // namespace

void md5_init(md5_ctx* ctx) { *ctx = {.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}}; }

void md5_update(md5_ctx* ctx, const void* data, size_t len) { digest_of(ctx).update(data, len); }

void md5_final(md5_ctx* ctx, uint8_t digest[MD5_DIGEST_SIZE]) {
  digest_of(ctx).finish(digest);
  explicit_bzero(ctx, sizeof *ctx);
}

void hash_md5(const void* data, size_t len, uint8_t digest[MD5_DIGEST_SIZE]) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, data, len);
  md5_final(&ctx, digest);
}

void md5_ctx_save(const md5_ctx* ctx, char* out, size_t size) {
  md5_ctx copy = *ctx;
  digest_of(&copy).save(out, size);
}

int md5_ctx_load(const char* text, md5_ctx* ctx) { return digest_of(ctx).load(text); }

void hash_md5_hex(const char* text, char out[MD5_HEX_SIZE]) {
  out[0] = '\0';
  if (text[0] == '\0') return;
  uint8_t digest[MD5_DIGEST_SIZE];
  hash_md5(text, std::strlen(text), digest);
  str_bin2hex(digest, sizeof digest, out, MD5_HEX_SIZE);
}
