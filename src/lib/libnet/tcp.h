// Outgoing connections, and reads and writes on their sockets within a time-out.
#pragma once

#include "libnet/conn.h"
#include "libnet/proxy.h"
#include "libpal/os/time.h"

struct sock_cli_opt {
  int connect_timeout_ms;
  int buffer_size;     ///< For receiving and for sending; 0 keeps the system's.
  bool plain_connect;  ///< Do not wait for the connect to complete.
  proxy_info proxy;
  const net_cancel* cancel;
};

/// A connected socket with TCP no-delay, or 0 with `err` filled. `err` may be null.
[[nodiscard]] os_socket sock_tcp_init(const char* host, int port, const sock_cli_opt* opt, verr_info* err);
/// The same, whatever proxy the options name.
[[nodiscard]] os_socket sock_tcp_connect_direct(const char* host, int port, const sock_cli_opt* opt, verr_info* err);
[[nodiscard]] os_socket sock_udp_open(const char* host, int port, verr_info* err);

/// Move the whole buffer, past any TLS session. They answer a short count once nothing has moved for the connection's
/// time-out, which is looked at only after a wait, or at the end of the stream; and -1 after an error or an abort. A
/// stream that keeps moving is never cut. Only a read consults the cancel record.
ssize_t net_sock_read(net_conn* conn, void* data, size_t size);
ssize_t net_sock_write(net_conn* conn, const void* data, size_t size);
/// The same, but they end as soon as some bytes have moved: what a TLS library needs, which asks again for the rest.
ssize_t net_sock_read_some(net_conn* conn, void* data, size_t size);
ssize_t net_sock_write_some(net_conn* conn, const void* data, size_t size);

/// While it lives, all reads and writes on the connection's socket must also end within one time-out, counted from its
/// start, so that a peer cannot stretch a handshake of many steps, be it by being slow at each or by never stopping. Of
/// nested ones the outermost holds.
class net_shared_timeout {
 public:
  net_shared_timeout(net_conn* conn, int timeout_ms);
  explicit net_shared_timeout(net_conn* conn) : net_shared_timeout(conn, conn->read_timeout_ms) {}
  net_shared_timeout(const net_shared_timeout&) = delete;
  net_shared_timeout& operator=(const net_shared_timeout&) = delete;
  ~net_shared_timeout();

  const os_deadline& deadline() const { return conn_->shared_timeout->deadline_; }
  bool expired() const { return deadline().expired(); }
  /// For one slice after the time-out a read still takes what has arrived. From then on it answers 0.
  bool overdue() const { return conn_->shared_timeout->last_read_.expired(); }

 private:
  net_conn* conn_;
  os_deadline deadline_;
  os_deadline last_read_;
};

/// Times three calls of `probe`, 100 ms apart, and answers the block size that suits their mean; -1 when one of them
/// answers a negative value. `mean_ms` may be null.
int net_measure_rtt(int (*probe)(void* arg), void* arg, double* mean_ms);

/// `how` as for os_socket_kill. Answers 0 or -1.
int sock_shutdown(os_socket sock, int how);
/// Shuts both directions down, for every process that shares the socket, and closes it.
int sock_close(os_socket sock);

inline ssize_t sock_send(os_socket sock, const void* data, size_t size) { return os_socket_send(sock, data, size); }
inline ssize_t sock_recv(os_socket sock, void* data, size_t size) { return os_socket_recv(sock, data, size); }
inline ssize_t sock_urecv(os_socket sock, os_ipaddr* addr, void* data, size_t size) {
  return os_socket_urecv(sock, addr, data, size);
}
inline ssize_t sock_usend(os_socket sock, const os_ipaddr* addr, const void* data, size_t size) {
  return os_socket_usend(sock, addr, data, size);
}
