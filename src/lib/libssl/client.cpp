#include "libssl/client.h"

#include <mutex>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/view.h"
#include "libssl/endpoint.h"

struct ssl_cli_conf : tls_endpoint_conf {
  bool suite_forced = false;
};

ssl_cli_conf* g_ssl_cli_conf = nullptr;

namespace {

constexpr int FORCED_SUITES[] = {MBEDTLS_TLS_RSA_WITH_AES_256_CBC_SHA, 0};

/// Guards g_ssl_cli_conf, and the choice of suites in any configuration.
constinit std::mutex conf_mutex;

ssl_cli_conf* shared_conf() {
  const std::lock_guard lock{conf_mutex};
  if (g_ssl_cli_conf == nullptr) g_ssl_cli_conf = ssl_cli_conf_new();
  if (g_ssl_cli_conf == nullptr) PL_LOG_AS("libssl_init", LOG2_ERR, "ssl_cli_conf_new failed\n");
  return g_ssl_cli_conf;
}

void choose_suites(ssl_cli_conf& conf, const char* suite) {
  const bool force = sv_iequals(sv_of(suite), "aes_256_ecb");
  if (force) PL_LOG(LOG2_DBG, "force_ciphersuite=%d", FORCED_SUITES[0]);

  // Other handshakes may be reading the list, so it is written only to change it.
  const std::lock_guard lock{conf_mutex};
  if (std::exchange(conf.suite_forced, force) != force) {
    mbedtls_ssl_conf_ciphersuites(conf.config.get(), force ? FORCED_SUITES : mbedtls_ssl_list_ciphersuites());
  }
}

os_object<tls_session> ssl_context_malloc(ssl_cli_conf& conf) {
  os_object<tls_session> session = os_make<tls_session>();
  if (!session || mbedtls_ssl_setup(session->ssl.get(), conf.config.get()) == 0) return session;
  PL_LOG(LOG2_ERR, "mbedtls_ssl_setup failed");
  return nullptr;
}

}  // namespace

int libssl_init() {
  shared_conf();
  return 0;
}

int libssl_exit() {
  const std::lock_guard lock{conf_mutex};
  return ssl_cli_conf_free(std::exchange(g_ssl_cli_conf, nullptr));
}

ssl_cli_conf* ssl_cli_conf_new() {
  PL_LOG(LOG2_VERB, "==>");
  ssl_cli_conf_ptr conf{os_new<ssl_cli_conf>()};
  return conf && tls_endpoint_setup(conf.get(), MBEDTLS_SSL_IS_CLIENT, "ssl_client") ? conf.release() : nullptr;
}

int ssl_cli_conf_free(ssl_cli_conf* conf) {
  os_delete(conf);
  return 0;
}

tls_session* ssl_cli_connect2(ssl_cli_conf* conf, net_conn* conn, const char* suite, int /*timeout_ms*/,
                              verrno* outcome) {
  if (conf == nullptr) conf = shared_conf();
  if (conf == nullptr) return nullptr;
  choose_suites(*conf, suite);

  os_object<tls_session> session = ssl_context_malloc(*conf);
  if (!session) return nullptr;
  const int result = tls_session_handshake(session.get(), conn, LOG2_DBG);
  if (result == 0) return session.release();

  if (outcome != nullptr) *outcome = result == MBEDTLS_ERR_SSL_CONN_EOF ? VERR_RETRY : VERR_FAILURE;
  return nullptr;
}

tls_session* ssl_cli_connect(ssl_cli_conf* conf, net_conn* conn, const char* suite, int timeout_ms) {
  return ssl_cli_connect2(conf, conn, suite, timeout_ms, nullptr);
}
