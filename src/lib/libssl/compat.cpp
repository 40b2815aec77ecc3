#include "libssl/compat.h"

#include <mbedtls/platform.h>
#include <mbedtls/version.h>

#include <mutex>

#include "libpal/memory/alloc.h"
#include "libpal/string/bounded.h"
#include "libssl/keys.h"

#if defined(MBEDTLS_USE_PSA_CRYPTO)
#include <psa/crypto.h>
#endif

void tls_library_init() {
  static std::once_flag once;
  std::call_once(once, [] {
#if defined(MBEDTLS_PLATFORM_MEMORY) && !defined(MBEDTLS_PLATFORM_CALLOC_MACRO)
    mbedtls_platform_set_calloc_free(os_calloc, os_free);
#endif
#if defined(MBEDTLS_PLATFORM_SNPRINTF_ALT)
    mbedtls_platform_set_snprintf(str_sprintf_s);
#endif
#if defined(MBEDTLS_USE_PSA_CRYPTO)
    psa_crypto_init();
#endif
  });
}

void tls_conf_only_version_1_2(mbedtls_ssl_config* config) {
#if MBEDTLS_VERSION_NUMBER >= 0x03020000
  mbedtls_ssl_conf_min_tls_version(config, MBEDTLS_SSL_VERSION_TLS1_2);
  mbedtls_ssl_conf_max_tls_version(config, MBEDTLS_SSL_VERSION_TLS1_2);
#else
  mbedtls_ssl_conf_min_version(config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
  mbedtls_ssl_conf_max_version(config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
#endif
}

int tls_pk_parse_keyfile(mbedtls_pk_context* key, const char* path, [[maybe_unused]] mbedtls_ctr_drbg_context* drbg) {
#if MBEDTLS_VERSION_MAJOR >= 3
  return mbedtls_pk_parse_keyfile(key, path, nullptr, mbedtls_ctr_drbg_random, drbg);
#else
  return mbedtls_pk_parse_keyfile(key, path, nullptr);
#endif
}

int tls_pk_parse_key(mbedtls_pk_context* key, const uint8_t* text, size_t size, const uint8_t* password,
                     size_t password_size, [[maybe_unused]] tls_rng_fn rng, [[maybe_unused]] void* rng_context) {
  tls_library_init();
#if MBEDTLS_VERSION_MAJOR >= 3
  return mbedtls_pk_parse_key(key, text, size, password, password_size, rng != nullptr ? rng : tls_default_rng,
                              rng != nullptr ? rng_context : nullptr);
#else
  return mbedtls_pk_parse_key(key, text, size, password, password_size);
#endif
}
