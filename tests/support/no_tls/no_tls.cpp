// Stands in for libssl where there is no TLS library to link: every handshake fails.
#include "libnet/tls.h"

int libssl_init() { return 0; }

int libssl_exit() { return 0; }

tls_session* ssl_cli_connect2(ssl_cli_conf* /*conf*/, net_conn* /*conn*/, const char* /*suite*/, int /*timeout_ms*/,
                              verrno* /*outcome*/) {
  return nullptr;
}

int ssl_close(tls_session* /*session*/) { return 0; }
