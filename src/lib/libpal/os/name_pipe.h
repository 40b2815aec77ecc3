// A duplex channel between two processes, made of the FIFOs NAME_0 (to the server) and NAME_1 (to the client).
//
// Anyone can plant a name in their directory, so no link is followed and nothing but a FIFO is used. One thread may
// read while another writes. A negative time-out has no limit.
#pragma once

#include <sys/types.h>

#include "libpal/basic/owner.h"

inline constexpr const char* os_name_pipe_dir = "/tmp";

struct os_name_pipe_srv;
struct os_name_pipe_cli;

/// Creates the FIFOs, or uses those that are there. Does not wait for a client.
[[nodiscard]] os_name_pipe_srv* os_name_pipe_srv_open(const char* name);
/// Leaves the FIFOs in place.
int os_name_pipe_srv_close(os_name_pipe_srv* srv);
using os_name_pipe_srv_ptr = pl_owner<os_name_pipe_srv, os_name_pipe_srv_close>;

/// Answers 0, or -1; errno is ETIMEDOUT when no client came in time.
int os_name_pipe_srv_wait_connect(os_name_pipe_srv* srv, int timeout_ms = -1);
/// Waits for a client first when there is none.
bool os_name_pipe_srv_connected(os_name_pipe_srv* srv, int timeout_ms = -1);
/// One read: the count, 0 after the time-out or when the client has left, or -1. Once a client has left, a read with a
/// time-out waits for the next one.
ssize_t os_name_pipe_srv_read(os_name_pipe_srv* srv, void* data, size_t size, int timeout_ms = -1);
ssize_t os_name_pipe_srv_write(os_name_pipe_srv* srv, const void* data, size_t size);
/// A server cannot be stopped from outside: these answer -1 and false.
int os_name_pipe_srv_kill(os_name_pipe_srv* srv);
bool os_name_pipe_srv_is_closed(const os_name_pipe_srv* srv);

/// Blocks until the server waits for a client.
[[nodiscard]] os_name_pipe_cli* os_name_pipe_cli_open(const char* name);
int os_name_pipe_cli_close(os_name_pipe_cli* cli);
using os_name_pipe_cli_ptr = pl_owner<os_name_pipe_cli, os_name_pipe_cli_close>;

/// One read: the count, 0 after the time-out or when the server has left, or -1.
ssize_t os_name_pipe_cli_read(os_name_pipe_cli* cli, void* data, size_t size, int timeout_ms = -1);
ssize_t os_name_pipe_cli_write(os_name_pipe_cli* cli, const void* data, size_t size);
