#include "libssl/keys.h"

#include <mbedtls/rsa.h>

#include <algorithm>
#include <span>

#include "libpal/basic/byte_order.h"
#include "libpal/utils/random.h"

namespace {

constexpr size_t MAX_BLOCK_SIZE = 512;
constexpr size_t HEAD_SIZE = 2;
constexpr size_t MIN_PADDING = 8;
constexpr size_t MIN_OVERHEAD = HEAD_SIZE + MIN_PADDING + 1;
constexpr uint8_t FIXED_PADDING = 0xff;

/// A block is a zero, this type, the padding, another zero and the message.
enum block_type : uint8_t { FOR_PRIVATE_KEY = 1, FOR_PUBLIC_KEY = 2 };

using key_operation = int (*)(mbedtls_rsa_context* rsa, const uint8_t* input, uint8_t* output);

int apply_private_key(mbedtls_rsa_context* rsa, const uint8_t* input, uint8_t* output) {
  return mbedtls_rsa_private(rsa, tls_default_rng, nullptr, input, output);
}

uint8_t padding_byte(block_type type) {
  uint8_t byte = type == FOR_PRIVATE_KEY ? FIXED_PADDING : 0;
  while (byte == 0) tls_default_rng(nullptr, &byte, 1);
  return byte;
}

bool can_hold_block(size_t block_size, size_t room) {
  return block_size >= MIN_OVERHEAD && block_size <= MAX_BLOCK_SIZE && room >= block_size;
}

int encrypt_block(mbedtls_rsa_context* rsa, block_type type, key_operation operation, std::span<const uint8_t> message,
                  uint8_t* output, size_t* output_size) {
  const size_t size = mbedtls_rsa_get_len(rsa);
  if (!can_hold_block(size, *output_size) || message.size() > size - MIN_OVERHEAD) return -1;

  uint8_t block[MAX_BLOCK_SIZE] = {0, type};
  uint8_t* const message_start = block + size - message.size();
  std::generate(block + HEAD_SIZE, message_start - 1, [type] { return padding_byte(type); });
  std::ranges::copy(message, message_start);
  *output_size = size;
  return operation(rsa, block, output);
}

int decrypt_block(mbedtls_rsa_context* rsa, block_type type, key_operation operation, std::span<const uint8_t> input,
                  uint8_t* output, size_t* output_size) {
  // The library reads a whole block, however short the input is.
  const size_t size = mbedtls_rsa_get_len(rsa);
  if (!can_hold_block(size, *output_size) || input.size() != size) return -1;

  uint8_t block[MAX_BLOCK_SIZE];
  if (const int result = operation(rsa, input.data(), block); result != 0) return result;
  if (block[0] != 0 || block[1] != type) return -1;

  const auto is_padding = [type](uint8_t byte) { return type == FOR_PRIVATE_KEY ? byte == FIXED_PADDING : byte != 0; };
  uint8_t* const end = block + size;
  uint8_t* const separator = std::find_if_not(block + HEAD_SIZE, end, is_padding);
  if (separator == end || *separator != 0 || separator < block + HEAD_SIZE + MIN_PADDING) return -1;

  *output_size = std::copy(separator + 1, end, output) - output;
  return 0;
}

}  // namespace

int tls_default_rng(void* /*context*/, unsigned char* output, size_t size) {
  uint8_t draw[sizeof(uint32_t)];
  for (size_t done = 0; done < size; done += sizeof draw) {
    store_be<uint32_t>(draw, pl_rand32_libc());
    std::copy_n(draw, std::min(sizeof draw, size - done), output + done);
  }
  return 0;
}

int tls_rsa_gen_key(mbedtls_rsa_context* rsa, tls_rng_fn rng, void* rng_context, unsigned bits, int exponent) {
  if (rng == nullptr) return mbedtls_rsa_gen_key(rsa, tls_default_rng, nullptr, bits, exponent);
  return mbedtls_rsa_gen_key(rsa, rng, rng_context, bits, exponent);
}

int tls_rsa_public_encrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                           size_t input_size) {
  return encrypt_block(rsa, FOR_PUBLIC_KEY, mbedtls_rsa_public, {input, input_size}, output, output_size);
}

int tls_rsa_private_decrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                            size_t input_size) {
  return decrypt_block(rsa, FOR_PUBLIC_KEY, apply_private_key, {input, input_size}, output, output_size);
}

int tls_rsa_private_encrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                            size_t input_size) {
  return encrypt_block(rsa, FOR_PRIVATE_KEY, apply_private_key, {input, input_size}, output, output_size);
}

int tls_rsa_public_decrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                           size_t input_size) {
  return decrypt_block(rsa, FOR_PRIVATE_KEY, mbedtls_rsa_public, {input, input_size}, output, output_size);
}
