// The client's side of TLS, beyond the entry points of libnet/tls.h.
#pragma once

#include "libnet/tls.h"
#include "libpal/basic/owner.h"

/// Null until libssl_init or the first handshake has made it.
extern ssl_cli_conf* g_ssl_cli_conf;

/// It must outlive its sessions. Threads may share it as long as they all ask for the same suites.
[[nodiscard]] ssl_cli_conf* ssl_cli_conf_new();
int ssl_cli_conf_free(ssl_cli_conf* conf);
using ssl_cli_conf_ptr = pl_owner<ssl_cli_conf, ssl_cli_conf_free>;

/// ssl_cli_connect2 without the outcome.
[[nodiscard]] tls_session* ssl_cli_connect(ssl_cli_conf* conf, net_conn* conn, const char* suite, int timeout_ms);
