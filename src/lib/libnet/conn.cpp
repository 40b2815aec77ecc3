#include "libnet/conn.h"

#include "libnet/listener.h"
#include "libnet/local.h"
#include "libnet/tcp.h"
#include "libnet/tls.h"
#include "libnet/tls_procs.h"
#include "libpal/os/serial.h"
#include "libpal/string/bounded.h"

namespace {

constexpr size_t PRINTF_SIZE = 8192;

}  // namespace

int libnet_init() {
  libssl_init();
  return 0;
}

int libnet_exit() {
  libssl_exit();
  sock_env_exit();
  return 0;
}

void net_reset_flags(net_conn* conn) {
  conn->disconnected = false;
  conn->abort = false;
}

int net_close(net_conn* conn) {
  net_reset_flags(conn);
  switch (conn->type) {
    case NET_TCP_TYPE:
    case NET_TCP_ALIAS_TYPE:
      if (conn->tls != nullptr) ssl_close(std::exchange(conn->tls, nullptr));
      if (conn->handle.socket != 0) sock_close(std::exchange(conn->handle.socket, 0));
      return 0;
    case NET_MEM_TYPE: net_mem_free(std::exchange(conn->handle.mem, nullptr)); return 0;
    case NET_STDIO_TYPE:
    case NET_PIPE_SRV_TYPE:
    case NET_PIPE_CLI_TYPE: return 0;
    default: return -1;
  }
}

ssize_t net_read(net_conn* conn, void* data, size_t size) {
  switch (conn->type) {
    case NET_TCP_TYPE:
    case NET_TCP_ALIAS_TYPE:
      return conn->tls != nullptr ? net_ssl_read_proc(conn, data, size) : net_sock_read(conn, data, size);
    case NET_STDIO_TYPE: return net_stdio_read(conn, data, size);
    case NET_PIPE_SRV_TYPE:
    case NET_PIPE_CLI_TYPE: return npipe_read(conn, data, size);
    case NET_SERIAL_TYPE: return os_serial_read(conn->handle.serial_fd, data, size, conn->read_timeout_ms);
    case NET_MEM_TYPE: return conn->handle.mem != nullptr ? net_mem_read(conn->handle.mem, data, size) : -1;
  }
  return -1;
}

ssize_t net_write(net_conn* conn, const void* data, size_t size) {
  if (size == 0) return 0;
  switch (conn->type) {
    case NET_TCP_TYPE:
    case NET_TCP_ALIAS_TYPE:
      return conn->tls != nullptr ? net_ssl_write_proc(conn, data, size) : net_sock_write(conn, data, size);
    case NET_STDIO_TYPE: return net_stdio_write(conn, data, size);
    case NET_PIPE_SRV_TYPE:
    case NET_PIPE_CLI_TYPE: return npipe_write(conn, data, size);
    case NET_SERIAL_TYPE: return os_serial_write(conn->handle.serial_fd, data, size);
    case NET_MEM_TYPE: return conn->handle.mem != nullptr ? net_mem_write(conn->handle.mem, data, size) : -1;
  }
  return -1;
}

ssize_t net_read2(net_conn* conn, void* data, size_t size, int rest_timeout_ms) {
  if (size == 0) return 0;
  const ssize_t first = net_read(conn, data, 1);
  if (first <= 0) return first;

  const int own_timeout_ms = std::exchange(conn->read_timeout_ms, rest_timeout_ms);
  const ssize_t rest = net_read(conn, static_cast<char*>(data) + 1, size - 1);
  conn->read_timeout_ms = own_timeout_ms;
  return rest < 0 ? rest : rest + 1;
}

int net_getc(net_conn* conn, bool* got) {
  uint8_t byte = 0;
  const ssize_t count = net_read(conn, &byte, 1);
  *got = count > 0;
  return count < 0 ? -1 : byte;
}

ssize_t net_put_nul(net_conn* conn) { return net_write(conn, "", 1); }

ssize_t net_printf(net_conn* conn, const char* fmt, ...) {
  char text[PRINTF_SIZE];
  va_list args;
  va_start(args, fmt);
  const int length = str_vsprintf_s2(text, sizeof text, fmt, args);
  va_end(args);
  return length >= 0 ? net_write(conn, text, length) : -1;
}
