#include "libssl/debug.h"

#include <mbedtls/ssl.h>

#include "libpal/basic/log.h"

void my_debug(void* /*context*/, int /*level*/, const char* file, int line, const char* text) {
  PL_LOG(LOG2_DBG, "%s:%04d: %s", file, line, text);
}

void mbedtls_ssl_ciphersuite_dump() {
  for (const int* id = mbedtls_ssl_list_ciphersuites(); *id != 0; ++id) {
    log2_print(nullptr, LOG2_DBG, "tag", __FILE__, __LINE__, __func__, "[%s]", mbedtls_ssl_get_ciphersuite_name(*id));
  }
}
