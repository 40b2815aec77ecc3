/*
 * Accepts connections on one thread and serves each on a thread of its own. The list of
 * connections has no lock: the acceptor alone changes it, and the destructor reads it only after
 * joining that thread. An entry keeps its socket open until the listener is destroyed, so a
 * descriptor is not reused under a running thread.
 */
#include "support/threaded_listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "support/loopback.h"

threaded_listener::threaded_listener(std::function<void(int)> serve)
    : socket_(loopback_socket(SOCK_STREAM)), serve_(std::move(serve)), acceptor_([this] { accept_all(); }) {}

threaded_listener::~threaded_listener() {
  // This makes the blocked accept4() fail, which ends the acceptor's loop; without it the join
  // would not return.
  shutdown(socket_.get(), SHUT_RDWR);
  acceptor_.join();
  for (const connection& open : connections_) shutdown(open.socket.get(), SHUT_RDWR);
}

uint16_t threaded_listener::port() const { return local_port(socket_.get()); }

void threaded_listener::accept_all() {
  for (int fd = 0; (fd = accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connections_.push_back({unique_fd{fd}, std::jthread{[this, fd] {
                              serve_(fd);
                              shutdown(fd, SHUT_RDWR);
                            }}});
  }
}
