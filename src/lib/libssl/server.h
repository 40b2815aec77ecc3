// The server's side of TLS 1.2. Clients are not verified.
#pragma once

#include "libnet/conn.h"
#include "libpal/basic/owner.h"

struct ssl_srv_conf;

/// From a certificate chain and its key, which has no password. It must outlive its sessions.
[[nodiscard]] ssl_srv_conf* ssl_srv_conf_new(const char* cert_file, const char* key_file);
int ssl_srv_conf_free(ssl_srv_conf* conf);
using ssl_srv_conf_ptr = pl_owner<ssl_srv_conf, ssl_srv_conf_free>;

/// Runs the handshake on an accepted connection, within its read time-out. The caller stores the session in
/// `conn->tls`, and net_close frees it. Threads may share `conf`.
[[nodiscard]] tls_session* ssl_srv_new(ssl_srv_conf* conf, net_conn* conn);
