// The TLS entry points. They are declared here, so that a connection can be put under TLS, and implemented by libssl.
#pragma once

#include "libnet/conn.h"

struct ssl_cli_conf;

/// Makes the process-wide client configuration, as the first handshake would. Both always answer 0.
int libssl_init();
/// No session that uses that configuration may be left.
int libssl_exit();

/// Runs the client's TLS 1.2 handshake within the connection's read time-out. The server's certificate is NOT verified.
///
/// A null `conf` is the process-wide one. The suite "aes_256_ecb" offers AES256-SHA alone, and any other or null offers
/// all. `timeout_ms` is not used. The caller stores the session in `conn->tls`. When the handshake itself fails,
/// `outcome` (which may be null) becomes VERR_RETRY if the stream ended or stayed silent, and else VERR_FAILURE.
[[nodiscard]] tls_session* ssl_cli_connect2(ssl_cli_conf* conf, net_conn* conn, const char* suite, int timeout_ms,
                                            verrno* outcome);

/// Tells the peer, if that needs no waiting, and frees the session.
int ssl_close(tls_session* session);
