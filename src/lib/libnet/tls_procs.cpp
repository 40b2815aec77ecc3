#include "libnet/tls_procs.h"

#include "libpal/basic/assert.h"

net_read_fn g_ssl_read_proc = nullptr;
net_write_fn g_ssl_write_proc = nullptr;

void net_ssl_set_procs(net_read_fn read_proc, net_write_fn write_proc) {
  g_ssl_read_proc = read_proc;
  g_ssl_write_proc = write_proc;
}

void net_set_tls_procs(net_conn* conn, net_read_fn read_proc, net_write_fn write_proc) {
  conn->tls_read = read_proc;
  conn->tls_write = write_proc;
}

ssize_t net_ssl_read_proc(net_conn* conn, void* data, size_t size) {
  const net_read_fn proc = conn->tls_read != nullptr ? conn->tls_read : g_ssl_read_proc;
  PL_ASSERT(proc != nullptr, "g_ssl_read_proc!=NULL");
  return proc(conn, data, size);
}

ssize_t net_ssl_write_proc(net_conn* conn, const void* data, size_t size) {
  const net_write_fn proc = conn->tls_write != nullptr ? conn->tls_write : g_ssl_write_proc;
  PL_ASSERT(proc != nullptr, "g_ssl_write_proc!=NULL");
  return proc(conn, data, size);
}
