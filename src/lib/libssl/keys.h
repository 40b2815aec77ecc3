// Keys and raw RSA beside the TLS library. Each routine answers 0, the library's error code, or -1.
#pragma once

#include <cstddef>
#include <cstdint>

struct mbedtls_pk_context;
struct mbedtls_rsa_context;

using tls_rng_fn = int (*)(void* context, unsigned char* output, size_t size);

/// Draws from the C library's `rand`, so it is NO SOURCE FOR SECRETS: whatever it makes can be guessed. TLS sessions do
/// not use it. It cannot fail.
int tls_default_rng(void* context, unsigned char* output, size_t size);

/// The library's key parser and RSA key generation, which fall back on tls_default_rng when `rng` is null.
int tls_pk_parse_key(mbedtls_pk_context* key, const uint8_t* text, size_t size, const uint8_t* password,
                     size_t password_size, tls_rng_fn rng, void* rng_context);
int tls_rsa_gen_key(mbedtls_rsa_context* rsa, tls_rng_fn rng, void* rng_context, unsigned bits, int exponent);

// One block with PKCS#1 v1.5 padding, for keys of up to 4096 bits. `*output_size` is the room, at least the length of
// the modulus, and becomes the length stored. A message is at least 11 bytes shorter than the modulus.

/// Pads from tls_default_rng.
int tls_rsa_public_encrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                           size_t input_size);
int tls_rsa_private_decrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                            size_t input_size);
int tls_rsa_private_encrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                            size_t input_size);
int tls_rsa_public_decrypt(mbedtls_rsa_context* rsa, uint8_t* output, size_t* output_size, const uint8_t* input,
                           size_t input_size);
