// Reading, writing and closing a TLS session. One thread uses a session at a time.
#pragma once

#include "libnet/conn.h"

/// What net_read and net_write call once `conn->tls` is set. A count is short once nothing has moved for the time-out,
/// or when the stream ended behind it; a read that finds only the end answers -1. After a write that failed, or ran out
/// of time inside a record, every later one fails.
ssize_t ssl_recv_proc(net_conn* conn, void* data, size_t size);
ssize_t ssl_send_proc(net_conn* conn, const void* data, size_t size);

/// The library's way to the socket of a net_conn: each moves some bytes. A receive that answers 0, at the end of the
/// stream or after a silence as long as the time-out, is the end of the stream to it.
int net_bio_recv(void* conn, unsigned char* data, size_t size);
int net_bio_send(void* conn, const unsigned char* data, size_t size);

/// The same as ssl_close. The session's connection must still exist.
int ssl_context_free(tls_session* session);
