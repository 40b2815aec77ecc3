// What a client and a server have in common: a configuration, and a session on a connection. Private to libssl.
#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>

#include <string_view>

#include "libnet/conn.h"

/// Holds an object of the library from its init to its free. Such objects point at one another, so none can move.
template <typename T, void (*Init)(T*), void (*Free)(T*)>
class tls_object {
 public:
  tls_object() { Init(&object_); }
  tls_object(const tls_object&) = delete;
  tls_object& operator=(const tls_object&) = delete;
  ~tls_object() { Free(&object_); }

  T* get() { return &object_; }

 private:
  T object_;
};

struct tls_endpoint_conf {
  tls_object<mbedtls_entropy_context, mbedtls_entropy_init, mbedtls_entropy_free> entropy;
  tls_object<mbedtls_ctr_drbg_context, mbedtls_ctr_drbg_init, mbedtls_ctr_drbg_free> drbg;
  tls_object<mbedtls_ssl_config, mbedtls_ssl_config_init, mbedtls_ssl_config_free> config;
};

/// TLS 1.2 with every suite and no check of the peer. `role` is MBEDTLS_SSL_IS_CLIENT or MBEDTLS_SSL_IS_SERVER.
[[nodiscard]] bool tls_endpoint_setup(tls_endpoint_conf* conf, int role, std::string_view personalisation);

struct tls_session {
  tls_object<mbedtls_ssl_context, mbedtls_ssl_init, mbedtls_ssl_free> ssl;
  net_conn* conn = nullptr;
  /// Part of a record may be stuck in the library, which would send it in place of the next.
  bool write_failed = false;
};

/// Runs the handshake on `conn`, and installs the TLS procedures there. Answers 0, or the library's error code, which
/// it logs at `failure_level`.
[[nodiscard]] int tls_session_handshake(tls_session* session, net_conn* conn, int failure_level);
