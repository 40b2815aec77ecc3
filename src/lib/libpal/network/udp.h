// A blocking UDP socket that is connected to one host, for the log outputs.
#pragma once

#include "libpal/network/socket.h"

/// Resolves the host, which may block. Answers 0 on failure.
[[nodiscard]] os_socket os_udp_open(const char* host, int port);
/// Answers the byte count, or -1. Logs nothing.
ssize_t os_udp_send(os_socket sock, const void* data, size_t size);
int os_udp_close(os_socket sock);
