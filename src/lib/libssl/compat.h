// What differs between mbedtls 2.28 and 3.x, and between their builds. Private to libssl.
#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>

/// Prepares the library once, and routes its allocation and formatting through ours where its build allows that.
void tls_library_init();

void tls_conf_only_version_1_2(mbedtls_ssl_config* config);
int tls_pk_parse_keyfile(mbedtls_pk_context* key, const char* path, mbedtls_ctr_drbg_context* drbg);
