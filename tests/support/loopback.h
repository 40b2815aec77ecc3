// Ports on 127.0.0.1.
#pragma once

#include <cstdint>
#include <string>

#include "libpal/basic/owner.h"

/// Gives this process a network of its own, which has only loopback and in which every port is free.
[[nodiscard]] bool enter_private_network();

/// A blocking socket of `type` (SOCK_STREAM or SOCK_DGRAM); port 0 means a free one. A stream socket is listening.
unique_fd loopback_socket(int type, uint16_t port = 0);
uint16_t local_port(int socket_fd);

/// A free TCP port for a server that another process starts. It stays reserved while this process lives, so that no
/// test running beside this one is given it; the server must set SO_REUSEADDR, as servers do.
uint16_t free_port();

/// A blocking connection, or none when it is refused.
unique_fd loopback_connect(uint16_t port);
[[nodiscard]] bool wait_for_port(uint16_t port);

/// The next datagram, or what a stream has ready. Fails the test, and is empty, when nothing comes.
std::string receive_some(int socket_fd);
