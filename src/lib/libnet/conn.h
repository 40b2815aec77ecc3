// One record for every byte stream: TCP with or without TLS, the standard streams, a named pipe, a serial port, memory.
//
// One thread uses a connection at a time. Any thread may set its `abort`, or that of its cancel record.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "libpal/basic/verr.h"
#include "libpal/network/socket.h"

class net_shared_timeout;
struct net_conn;
struct net_mem;
struct os_name_pipe_cli;
struct os_name_pipe_srv;
struct sock_cli_opt;
struct tls_session;

enum net_type : int32_t {
  NET_TCP_TYPE = 0,
  NET_TCP_ALIAS_TYPE = 1,  ///< Treated as NET_TCP_TYPE.
  NET_STDIO_TYPE = 2,
  NET_PIPE_SRV_TYPE = 3,
  NET_PIPE_CLI_TYPE = 4,
  NET_SERIAL_TYPE = 5,
  NET_MEM_TYPE = 6,
};

/// The connection's type says which member counts. net_close releases a socket or memory; the rest stay their owner's.
union net_handle {
  net_mem* mem;
  os_name_pipe_srv* pipe_srv;
  os_name_pipe_cli* pipe_cli;
  os_socket socket;
  int serial_fd;
};

/// Consulted at least every 200 ms while a connect waits, and every 300 ms while a read does.
struct net_cancel {
  std::atomic<bool> abort;
  bool (*callback)(void* user, int timeout_ms);  ///< May be null. Answers true to cancel.
  void* user;
};

/// Whether `cancel`, which may be null, asks for an end now.
bool net_cancel_requested(const net_cancel* cancel, int timeout_ms);

using net_read_fn = ssize_t (*)(net_conn* conn, void* data, size_t size);
using net_write_fn = ssize_t (*)(net_conn* conn, const void* data, size_t size);

/// Starts zeroed, and is then filled by net_open3 or, in its first three members, by its owner.
struct net_conn {
  net_type type;
  net_handle handle;
  int read_timeout_ms;      ///< How long a read or write may wait with nothing moving. net_open3 fills it only at 0.
  tls_session* tls;         ///< Owned. Null for plain TCP.
  bool disconnected;        ///< The TCP stream has ended, so every later read and write fails.
  std::atomic<bool> abort;  ///< Makes a TCP read or write that has to wait fail with ECANCELED.
  const net_cancel* cancel;
  net_read_fn tls_read;
  net_write_fn tls_write;
  const net_shared_timeout* shared_timeout;  ///< The outermost that lives, or null.
};

int libnet_init();
int libnet_exit();

/// Opens tcp, http or zbp, their TLS forms tcps, https and zbps, or net://mem. Reads the query keys read_timeout, proxy
/// and proxy_url, and connect_timeout when `opt` is null. Answers 0, or -1 with `errp` filled and nothing left open.
[[nodiscard]] int net_open3(net_conn* conn, const char* url, const sock_cli_opt* opt, verr_info* errp);
/// The time-out counts in whole seconds, and takes the place of the URL's own.
[[nodiscard]] int net_open_timeout(net_conn* conn, const char* url, int connect_timeout_ms);
/// Harmless on a connection that is not open. Answers 0, or -1 for a serial port or an unknown type.
int net_close(net_conn* conn);
/// Clears `disconnected` and `abort`.
void net_reset_flags(net_conn* conn);

/// Answers the count or -1. Over TCP the count is short only once nothing has moved for the time-out, or with
/// `disconnected` set.
ssize_t net_read(net_conn* conn, void* data, size_t size);
ssize_t net_write(net_conn* conn, const void* data, size_t size);

/// The first byte under the connection's time-out, and the rest under `rest_timeout_ms`.
ssize_t net_read2(net_conn* conn, void* data, size_t size, int rest_timeout_ms);
/// The next byte, 0 when none came, or -1. `got` tells a zero byte from none.
int net_getc(net_conn* conn, bool* got);

/// Reads up to a line feed, a NUL or a read that brings nothing, and drops every carriage return. Answers the length,
/// but 1 for a lone terminator; 0 when nothing came; -1 on error, or once a line that does not fit has been skipped.
/// errno is then EMSGSIZE when it was skipped to its very end, so that the next line can be trusted.
int net_gets(net_conn* conn, char* line, size_t size);
/// As net_gets, but a line feed is an ordinary byte.
int net_gets_nul(net_conn* conn, char* line, size_t size);

ssize_t net_put_nul(net_conn* conn);
/// The text is cut at 8191 bytes.
[[gnu::format(printf, 2, 3)]] ssize_t net_printf(net_conn* conn, const char* fmt, ...);
