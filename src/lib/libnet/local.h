// The transports that stay on the machine: the standard streams, memory and named pipes.
#pragma once

#include "libnet/conn.h"

/// Through the C library's streams. A read answers 0 at the end of input or on error; a write is flushed at once.
ssize_t net_stdio_read(net_conn* conn, void* data, size_t size);
ssize_t net_stdio_write(net_conn* conn, const void* data, size_t size);

/// Reads back what was written. The first write after a read discards what is still unread.
[[nodiscard]] net_mem* net_mem_new();
void net_mem_free(net_mem* mem);
ssize_t net_mem_read(net_mem* mem, void* data, size_t size);
ssize_t net_mem_write(net_mem* mem, const void* data, size_t size);

/// One read within the time-out. At the server's end a failure counts as no data.
ssize_t npipe_read(net_conn* conn, void* data, size_t size);
ssize_t npipe_write(net_conn* conn, const void* data, size_t size);
