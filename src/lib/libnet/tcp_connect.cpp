#include <algorithm>

#include "libnet/proxy_connect.h"
#include "libnet/tcp.h"
#include "libpal/basic/log.h"
#include "libpal/network/sockaddr.h"

namespace {

/// How long a cancel may go unnoticed.
constexpr int CONNECT_SLICE_MS = 200;

bool resolve(const char* host, int port, os_ipaddr& addr, verr_info* err) {
  // A number that is no port must not wrap round to some other service.
  if (port < 0 || port > UINT16_MAX || !os_addrinfo_addr(host, &addr)) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "addrinfo_addr %s failed", host);
    return false;
  }
  os_ipaddr_port_set(&addr, port);
  return true;
}

void tune(os_socket sock, int buffer_size) {
  if (buffer_size != 0 && !os_socket_ctrl(sock, OS_SOCKET_CTRL_SET_RCVBUF, buffer_size)) {
    PL_LOG(LOG2_WARN, "OS_SOCKET_CTRL_SET_RECV_BUFF_SIZE %d error\n", buffer_size);
  }
  if (buffer_size != 0 && !os_socket_ctrl(sock, OS_SOCKET_CTRL_SET_SNDBUF, buffer_size)) {
    PL_LOG(LOG2_WARN, "OS_SOCKET_CTRL_SET_SEND_BUFF_SIZE %d error\n", buffer_size);
  }
  if (!os_socket_ctrl(sock, OS_SOCKET_CTRL_SET_NODELAY, 1)) PL_LOG(LOG2_WARN, "OS_SOCKET_CTRL_SET_TCP_NODELAY error\n");
}

bool start_connect(os_socket sock, const os_ipaddr& addr, verr_info* err) {
  if (os_socket_connect(sock, &addr) >= 0) return true;
  VERR_SET_ERRNO(err);
  return false;
}

bool fail_connect(const char* call, const os_ipaddr& addr, verr_info* err) {
  char text[OS_IPADDR_CSTR_MAXN];
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "%s %s error: ", call, os_ipaddr_cstr(&addr, text, sizeof text));
  VERR_SET_ERRNO(err);
  return false;
}

bool wait_writable(os_socket sock, const os_ipaddr& addr, const sock_cli_opt& opt, const os_deadline& deadline,
                   verr_info* err) {
  int ready = 0;
  while (ready == 0) {
    if (deadline.expired()) {
      VERR_SET(err, VERR_TIMED_OUT, "connection timeout");
      return false;
    }
    if (net_cancel_requested(opt.cancel, opt.connect_timeout_ms)) {
      VERR_SET(err, VERR_ABORTED, "connection aborted");
      return false;
    }
    ready = os_socket_wait(sock, OS_SOCKET_WRITABLE, deadline.next_slice_ms(CONNECT_SLICE_MS));
  }
  if (ready > 0) return true;
  if (errno != ECONNREFUSED) return fail_connect("os_socket_wait", addr, err);
  VERR_SET(err, VERR_NET_REFUSED, "connection refused");
  return false;
}

bool complete_connect(os_socket sock, const os_ipaddr& addr, const sock_cli_opt& opt, verr_info* err) {
  const os_deadline deadline{std::max(opt.connect_timeout_ms, 0)};
  int state = 0;
  while ((state = os_socket_connect(sock, &addr)) == 0) {
    if (!wait_writable(sock, addr, opt, deadline, err)) return false;
  }
  return state > 0 || fail_connect("os_socket_connect", addr, err);
}

}  // namespace

os_socket sock_tcp_init(const char* host, int port, const sock_cli_opt* opt, verr_info* err) {
  if (opt->proxy.protocol != PROXY_NONE) return proxy_tcp_connect(host, port, opt, err);
  return sock_tcp_connect_direct(host, port, opt, err);
}

os_socket sock_tcp_connect_direct(const char* host, int port, const sock_cli_opt* opt, verr_info* err) {
  os_ipaddr addr{};
  if (!resolve(host, port, addr, err)) return 0;

  unique_socket sock{os_socket_init(OS_SOCKET_TCP, os_ipaddr_family(&addr))};
  if (!sock) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_socket_init failed: ");
    VERR_SET_ERRNO(err);
    return 0;
  }
  tune(sock.get(), opt->buffer_size);
  const bool usable =
      opt->plain_connect ? start_connect(sock.get(), addr, err) : complete_connect(sock.get(), addr, *opt, err);
  return usable ? sock.release() : 0;
}

os_socket sock_udp_open(const char* host, int port, verr_info* err) {
  os_ipaddr addr{};
  if (!resolve(host, port, addr, err)) return 0;

  unique_socket sock{os_socket_init(OS_SOCKET_UDP, os_ipaddr_family(&addr))};
  if (!sock) {
    VERR_SET_ERRNO(err);
    return 0;
  }
  return start_connect(sock.get(), addr, err) ? sock.release() : 0;
}

int sock_shutdown(os_socket sock, int how) { return os_socket_kill(sock, how) ? 0 : -1; }

int sock_close(os_socket sock) {
  os_socket_kill(sock, OS_SOCKET_KILL_BOTH);
  os_socket_exit(sock);
  return 0;
}
