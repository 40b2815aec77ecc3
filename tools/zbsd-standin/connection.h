// Serves one client, request by request.
#pragma once

#include "libpal/network/socket.h"
#include "zbsd-standin/options.h"

struct ssl_srv_conf;

/// Returns when the connection has ended, and closes the socket. `tls` is null for plain TCP.
void serve_connection(os_socket socket, const standin_options& options, ssl_srv_conf* tls);
