#include "libssl/endpoint.h"

#include <mbedtls/error.h>

#include "libnet/tcp.h"
#include "libnet/tls_procs.h"
#include "libpal/basic/log.h"
#include "libssl/compat.h"
#include "libssl/session.h"

namespace {

constexpr size_t ERROR_TEXT_SIZE = 512;

}  // namespace

bool tls_endpoint_setup(tls_endpoint_conf* conf, int role, std::string_view personalisation) {
  tls_library_init();
  if (mbedtls_ctr_drbg_seed(conf->drbg.get(), mbedtls_entropy_func, conf->entropy.get(),
                            reinterpret_cast<const unsigned char*>(personalisation.data()),
                            personalisation.size()) != 0) {
    PL_LOG(LOG2_ERR, "mbedtls_ctr_drbg_seed failed");
    return false;
  }
  mbedtls_ssl_config* const config = conf->config.get();
  if (mbedtls_ssl_config_defaults(config, role, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0) {
    PL_LOG(LOG2_ERR, "mbedtls_ssl_config_defaults failed");
    return false;
  }
  tls_conf_only_version_1_2(config);
  mbedtls_ssl_conf_ciphersuites(config, mbedtls_ssl_list_ciphersuites());
  mbedtls_ssl_conf_rng(config, mbedtls_ctr_drbg_random, conf->drbg.get());
  // Peers with self-signed certificates rely on this.
  mbedtls_ssl_conf_authmode(config, MBEDTLS_SSL_VERIFY_NONE);
  return true;
}

int tls_session_handshake(tls_session* session, net_conn* conn, int failure_level) {
  session->conn = conn;
  mbedtls_ssl_set_bio(session->ssl.get(), conn, net_bio_send, net_bio_recv, nullptr);

  const net_shared_timeout whole_handshake{conn};
  int result = 0;
  do {
    result = mbedtls_ssl_handshake(session->ssl.get());
  } while ((result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE) && !whole_handshake.expired());

  if (result == 0) {
    net_set_tls_procs(conn, ssl_recv_proc, ssl_send_proc);
  } else {
    char text[ERROR_TEXT_SIZE];
    mbedtls_strerror(result, text, sizeof text);
    PL_LOG(failure_level, "mbedtls_ssl_handshake eno=%d err=[%s]", result, text);
  }
  return result;
}
