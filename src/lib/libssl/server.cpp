#include "libssl/server.h"

#include <mbedtls/x509_crt.h>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libssl/compat.h"
#include "libssl/endpoint.h"

struct ssl_srv_conf : tls_endpoint_conf {
  tls_object<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free> chain;
  tls_object<mbedtls_pk_context, mbedtls_pk_init, mbedtls_pk_free> key;
};

ssl_srv_conf* ssl_srv_conf_new(const char* cert_file, const char* key_file) {
  PL_LOG(LOG2_VERB, "==>");
  ssl_srv_conf_ptr conf{os_new<ssl_srv_conf>()};
  if (!conf || !tls_endpoint_setup(conf.get(), MBEDTLS_SSL_IS_SERVER, "zbsd_srv")) return nullptr;

  if (mbedtls_x509_crt_parse_file(conf->chain.get(), cert_file) != 0) {
    PL_LOG(LOG2_ERR, "mbedtls_x509_crt_parse_file %s failed", cert_file);
    return nullptr;
  }
  if (tls_pk_parse_keyfile(conf->key.get(), key_file, conf->drbg.get()) != 0) {
    PL_LOG(LOG2_ERR, "mbedtls_pk_parse_keyfile %s failed", key_file);
    return nullptr;
  }
  mbedtls_ssl_conf_ca_chain(conf->config.get(), conf->chain.get()->next, nullptr);
  if (const int result = mbedtls_ssl_conf_own_cert(conf->config.get(), conf->chain.get(), conf->key.get());
      result != 0) {
    PL_LOG(LOG2_ERR, "mbedtls_ssl_conf_own_cert returned %d", result);
    return nullptr;
  }
  return conf.release();
}

int ssl_srv_conf_free(ssl_srv_conf* conf) {
  os_delete(conf);
  return 0;
}

tls_session* ssl_srv_new(ssl_srv_conf* conf, net_conn* conn) {
  os_object<tls_session> session = os_make<tls_session>();
  if (!session) return nullptr;

  mbedtls_ssl_context* const ssl = session->ssl.get();
  if (const int result = mbedtls_ssl_setup(ssl, conf->config.get()); result != 0) {
    PL_LOG(LOG2_ERR, "mbedtls_ssl_setup returned %d", result);
    return nullptr;
  }
  if (mbedtls_ssl_session_reset(ssl) != 0 || tls_session_handshake(session.get(), conn, LOG2_ERR) != 0) return nullptr;

  PL_LOG(LOG2_VERB, "Proto=[%s] Cipher=[%s]", mbedtls_ssl_get_version(ssl), mbedtls_ssl_get_ciphersuite(ssl));
  return session.release();
}
