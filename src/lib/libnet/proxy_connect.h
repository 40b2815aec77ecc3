// Asks a proxy for a connection to a target. Afterwards the socket is used like a direct one.
#pragma once

#include "libnet/tcp.h"

/// Connects to `opt->proxy` and runs its handshake; each of the two may take the connect time-out. Answers 0 on
/// failure.
[[nodiscard]] os_socket proxy_tcp_connect(const char* host, int port, const sock_cli_opt* opt, verr_info* err);

/// The handshakes, on an open connection to the proxy and all within its read time-out. They answer 0 or more, having
/// read no byte of the target's, or -1 with `err` filled.
int proxy_http_init(net_conn* conn, const char* host, int port, const proxy_info* proxy, verr_info* err);
int proxy_sock4_init(net_conn* conn, const char* host, int port, const proxy_info* proxy, verr_info* err);
int proxy_sock5_init(net_conn* conn, const char* host, int port, const proxy_info* proxy, verr_info* err);
