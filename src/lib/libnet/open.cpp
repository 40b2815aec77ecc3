#include "libnet/conn.h"
#include "libnet/local.h"
#include "libnet/tcp.h"
#include "libnet/tls.h"
#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libpal/utils/check.h"

namespace {

constexpr int MS_PER_SECOND = 1000;
constexpr int MIN_TIMEOUT_SECONDS = 1;
constexpr int MAX_TIMEOUT_SECONDS = 600;
constexpr int DEFAULT_READ_SECONDS = 15;
constexpr int DEFAULT_CONNECT_SECONDS = 6;
constexpr size_t PROXY_VALUE_SIZE = 256;

int query_timeout_ms(const char* url, const char* key, int default_seconds) {
  const int seconds = url_get_query_int(url, key, default_seconds);
  return var_int_check(seconds, key, MIN_TIMEOUT_SECONDS, MAX_TIMEOUT_SECONDS, default_seconds) * MS_PER_SECOND;
}

/// To take a value that does not fit as absent would bypass the proxy.
bool query_proxy_value(const char* url, const char* key, char (&value)[PROXY_VALUE_SIZE], verr_info* err) {
  if (url_get_query_val_imp(url, key, "", value, sizeof value) == 0) return true;
  VERR_SET(err, VERR_BAD_ARGUMENT, "%s is too long", key);
  return false;
}

bool choose_proxy(const char* url, proxy_info& proxy, verr_info* err) {
  char name[PROXY_VALUE_SIZE];
  char proxy_url[PROXY_VALUE_SIZE];
  if (query_proxy_value(url, "proxy", name, err) && query_proxy_value(url, "proxy_url", proxy_url, err) &&
      conf_proxy_get(proxy_url, name, &proxy, err) >= 0) {
    return true;
  }
  PL_LOG(LOG2_ERR, "conf_proxy_get [%s] error: %s", url_masked(name).c_str(), verr_info_msg(err));
  if (err->code == VERR_OK) VERR_SET(err, VERR_FAILURE, "proxy failed");
  return false;
}

int open_memory(net_conn* conn, verr_info* err) {
  conn->type = NET_MEM_TYPE;
  conn->handle.mem = net_mem_new();
  if (conn->handle.mem != nullptr) return 0;
  VERR_SET_CODE(err, VERR_OUT_OF_MEMORY);
  return -1;
}

int open_tcp(net_conn* conn, const char* url, const url_info& target, const sock_cli_opt& opt, verr_info* err) {
  conn->type = NET_TCP_TYPE;
  conn->handle.socket = sock_tcp_init(target.host, url_get_port(&target), &opt, err);
  if (conn->handle.socket != 0) return 0;
  PL_LOG(LOG2_DBG, "tcp_connect %s error: %s\n", url_masked(url).c_str(), verr_info_msg(err));
  return -1;
}

/// A server that ends the stream during the handshake gets one more try.
int open_tls(net_conn* conn, const char* url, const url_info& target, const sock_cli_opt& opt, verr_info* err) {
  for (bool first_try = true;; first_try = false) {
    if (open_tcp(conn, url, target, opt, err) != 0) return -1;
    verrno outcome = VERR_FAILURE;
    conn->tls = ssl_cli_connect2(nullptr, conn, nullptr, opt.connect_timeout_ms, &outcome);
    if (conn->tls != nullptr) return 0;

    PL_LOG(LOG2_DBG, "ssl_cli_connect failed");
    sock_close(std::exchange(conn->handle.socket, 0));
    if (outcome != VERR_RETRY || !first_try) break;
    PL_LOG(LOG2_DBG, "ssl_cli_connect aggin ...");
    net_reset_flags(conn);
  }
  VERR_SET(err, VERR_FAILURE, "ssl connection failed");
  return -1;
}

}  // namespace

int net_open3(net_conn* conn, const char* url, const sock_cli_opt* opt, verr_info* errp) {
  PL_ASSERT(errp != nullptr, "errp!=NULL");
  const parsed_url target{url};
  if (!target.valid) {
    PL_LOG(LOG2_ERR, "url [%s] syntax error\n", url_masked(url).c_str());
    VERR_SET(errp, VERR_BAD_ARGUMENT, "url syntax error");
    return -1;
  }
  if (sv_of(target.protocol) == "net" && sv_of(target.host) == "mem") return open_memory(conn, errp);

  if (conn->read_timeout_ms == 0) conn->read_timeout_ms = query_timeout_ms(url, "read_timeout", DEFAULT_READ_SECONDS);
  if (!url_is_tcp(&target)) {
    PL_LOG(LOG2_ERR, "unkouwn protocol [%s]\n", target.protocol);
    VERR_SET(errp, VERR_UNSUPPORTED, "unkouwn protocol");
    return -1;
  }

  sock_cli_opt options = opt != nullptr ? *opt : sock_cli_opt{.cancel = conn->cancel};
  if (opt == nullptr) options.connect_timeout_ms = query_timeout_ms(url, "connect_timeout", DEFAULT_CONNECT_SECONDS);
  if (!choose_proxy(url, options.proxy, errp)) return -1;

  if (url_get_port(&target) == 0) {
    PL_LOG(LOG2_ERR, "needs to specify the port");
    VERR_SET(errp, VERR_BAD_ARGUMENT, "needs to specify the port");
    return -1;
  }
  return url_is_ssl(&target) ? open_tls(conn, url, target, options, errp) : open_tcp(conn, url, target, options, errp);
}

int net_open_timeout(net_conn* conn, const char* url, int connect_timeout_ms) {
  char timed_url[PL_MAX_URL];
  if (!sv_store(timed_url, sizeof timed_url, url) ||
      url_set_query_num(timed_url, "connect_timeout", connect_timeout_ms / MS_PER_SECOND) != 0) {
    return -1;
  }
  verr_info err{};
  return net_open3(conn, timed_url, nullptr, &err);
}
