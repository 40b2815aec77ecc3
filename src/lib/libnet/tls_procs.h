// The procedures through which a connection with a TLS session reads and writes.
#pragma once

#include "libnet/conn.h"

/// For a connection that has none of its own.
extern net_read_fn g_ssl_read_proc;
extern net_write_fn g_ssl_write_proc;

/// Sets the two above. Call it before any thread is started.
void net_ssl_set_procs(net_read_fn read_proc, net_write_fn write_proc);
void net_set_tls_procs(net_conn* conn, net_read_fn read_proc, net_write_fn write_proc);

/// Having no procedure at all stops the process.
ssize_t net_ssl_read_proc(net_conn* conn, void* data, size_t size);
ssize_t net_ssl_write_proc(net_conn* conn, const void* data, size_t size);
