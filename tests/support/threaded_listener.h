// A TCP server inside the test process, with a thread for each connection.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <thread>

#include "libpal/basic/owner.h"

/// Listens on a free port of loopback. As a member it goes last, so that its threads end before what they use.
class threaded_listener {
 public:
  /// The connection is shut down when `serve` returns. It must return when the connection is shut down under it.
  explicit threaded_listener(std::function<void(int socket_fd)> serve);
  ~threaded_listener();

  uint16_t port() const;

 private:
  struct connection {
    unique_fd socket;
    std::jthread thread;
  };

  void accept_all();

  unique_fd socket_;
  std::function<void(int)> serve_;
  std::list<connection> connections_;
  std::thread acceptor_;
};
