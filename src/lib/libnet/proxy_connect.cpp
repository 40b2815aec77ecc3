#include "libnet/proxy_connect.h"

#include "libpal/basic/log.h"
#include "libpal/string/view.h"

namespace {

int run_handshake(net_conn* conn, const char* host, int port, const proxy_info& proxy, verr_info* err) {
  switch (proxy.protocol) {
    case PROXY_HTTP: return proxy_http_init(conn, host, port, &proxy, err);
    case PROXY_SOCKS4: return proxy_sock4_init(conn, host, port, &proxy, err);
    case PROXY_SOCKS5: return proxy_sock5_init(conn, host, port, &proxy, err);
    default: VERR_SET(err, VERR_FAILURE, "Unsupported proxy type=%d", proxy.protocol); return -1;
  }
}

}  // namespace

os_socket proxy_tcp_connect(const char* host, int port, const sock_cli_opt* opt, verr_info* err) {
  PL_LOG(LOG2_VERB, "==>\n");
  // A line end would let the name add lines of its own to a request.
  if (sv_contains_any(host, "\r\n")) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "proxy target host invalid");
    return 0;
  }

  const proxy_info& proxy = opt->proxy;
  const os_socket sock = sock_tcp_connect_direct(proxy.host, proxy.port, opt, err);
  if (sock == 0) {
    PL_LOG(LOG2_DBG, "connect proxy server %s:%d failed\n", proxy.host, proxy.port);
    return 0;
  }
  PL_LOG(LOG2_DBG, "connect proxy ip=%s port=%d ok!\n", proxy.host, proxy.port);

  net_conn conn{
      .type = NET_TCP_TYPE,
      .handle = {.socket = sock},
      .read_timeout_ms = opt->connect_timeout_ms,
      .cancel = opt->cancel,
  };
  if (run_handshake(&conn, host, port, proxy, err) >= 0) return sock;
  sock_close(sock);
  return 0;
}
