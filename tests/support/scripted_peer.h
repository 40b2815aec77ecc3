// A TCP server on loopback that does exactly what a test tells it to.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "libpal/basic/owner.h"

/// The server's end of one connection. Every call blocks, but not beyond the deadline of the tests.
class peer_stream {
 public:
  explicit peer_stream(unique_fd socket_fd);

  int fd() const { return socket_.get(); }
  /// Answers false once the client has gone.
  bool send(std::string_view bytes) const;
  /// These two answer less when the client goes first.
  std::string receive(size_t size) const;
  std::string receive_through(std::string_view end) const;
  /// Answers all that came before the client closed.
  std::string wait_for_close() const;
  /// Sends back whatever comes, until the client closes.
  void echo() const;
  /// Ends the connection with a reset.
  void reset();

 private:
  std::string receive_some(size_t limit) const;

  unique_fd socket_;
};

/// Runs `script` on a thread of its own for each connection in turn, and closes the connection after it. The destructor
/// waits for a script that is running.
class scripted_peer {
 public:
  explicit scripted_peer(std::function<void(peer_stream&)> script);
  scripted_peer(const scripted_peer&) = delete;
  scripted_peer& operator=(const scripted_peer&) = delete;
  ~scripted_peer();

  uint16_t port() const;
  /// As in "tcp://127.0.0.1:1234".
  std::string url(const std::string& scheme = "tcp") const;
  int connection_count() const { return connection_count_; }

 private:
  unique_fd listener_;
  std::atomic<int> connection_count_ = 0;
  std::thread thread_;
};
