/*
 * Accepts loopback connections on a thread of its own and hands them to the test's script one
 * after another. The script talks through a peer_stream, whose reading methods all build on
 * receive_some, where an empty answer means the end. The thread runs until the destructor shuts
 * the listener down.
 */
#include "support/scripted_peer.h"

#include <sys/socket.h>

#include "support/expect.h"
#include "support/loopback.h"

namespace {

constexpr size_t CHUNK_SIZE = 64 * 1024;

}  // namespace

peer_stream::peer_stream(unique_fd socket_fd) : socket_(std::move(socket_fd)) {
  // With these limits a stuck recv or send fails after the deadline instead of hanging the test.
  const timeval limit{.tv_sec = TEST_DEADLINE.count()};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) setsockopt(fd(), SOL_SOCKET, option, &limit, sizeof limit);
}

bool peer_stream::send(std::string_view bytes) const {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished client into an error rather than a SIGPIPE that would kill the
    // process. A partial send goes round the loop again with the rest.
    const ssize_t count = TEMP_FAILURE_RETRY(::send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (count < 0) return false;
    bytes.remove_prefix(count);
  }
  return true;
}

std::string peer_stream::receive_some(size_t limit) const {
  std::string bytes(std::min(limit, CHUNK_SIZE), '\0');
  // A failure, -1, is raised to 0, so an error or a time-out looks like a close.
  bytes.resize(std::max<ssize_t>(TEMP_FAILURE_RETRY(recv(fd(), bytes.data(), bytes.size(), 0)), 0));
  return bytes;
}

std::string peer_stream::receive(size_t size) const {
  std::string bytes;
  for (std::string more; bytes.size() < size && !(more = receive_some(size - bytes.size())).empty();) bytes += more;
  return bytes;
}

std::string peer_stream::receive_through(std::string_view end) const {
  std::string bytes;
  // Reading single bytes leaves whatever follows the end mark for the next call.
  for (std::string more; !bytes.ends_with(end) && !(more = receive_some(1)).empty();) bytes += more;
  return bytes;
}

std::string peer_stream::wait_for_close() const { return receive(SIZE_MAX); }

void peer_stream::echo() const {
  for (std::string bytes; !(bytes = receive_some(CHUNK_SIZE)).empty() && send(bytes);) {
  }
}

void peer_stream::reset() {
  // Lingering for zero seconds makes the close send a reset instead of an orderly end.
  const linger at_once{.l_onoff = 1, .l_linger = 0};
  EXPECT_EQ(setsockopt(fd(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once), 0);
  socket_.reset();
}

scripted_peer::scripted_peer(std::function<void(peer_stream&)> script)
    : listener_(loopback_socket(SOCK_STREAM)), thread_([this, script = std::move(script)] {
        while (true) {
          unique_fd accepted(TEMP_FAILURE_RETRY(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)));
          if (!accepted) return;
          ++connection_count_;
          peer_stream stream{std::move(accepted)};
          script(stream);
        }
      }) {}

scripted_peer::~scripted_peer() {
  // This is what ends a blocking accept.
  shutdown(listener_.get(), SHUT_RDWR);
  thread_.join();
}

uint16_t scripted_peer::port() const { return local_port(listener_.get()); }

std::string scripted_peer::url(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port());
}
