#include <poll.h>

#include "libpal/basic/assert.h"
#include "libpal/network/sockaddr.h"
#include "libpal/network/socket.h"

namespace {

/// A lost peer is an error also before os_socket_init_env has run.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;

ssize_t transfer_result(ssize_t count) { return count < 0 && (errno == EINTR || errno == EAGAIN) ? 0 : count; }

ssize_t receive(os_socket sock, void* data, size_t size, int flags) {
  if (!PL_VERIFY(sock != 0 && data != nullptr, "sock && data")) return -1;
  return size != 0 ? transfer_result(recv(os_socket_fd(sock), data, size, flags)) : 0;
}

msghdr message_of(const iovec* list, size_t size) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(list);
  message.msg_iovlen = size;
  return message;
}

/// Answers whether there was one, now in errno. A receive is asked first, because under a user-mode emulator the socket
/// option gives the number of another processor; but it reports the error only when no data waits ahead of it.
bool raise_pending_error(os_socket sock) {
  char byte = 0;
  if (receive(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0) return true;
  const int error = os_socket_take_error(sock);
  if (error > 0) errno = error;
  return error != 0;
}

/// A wait without a limit that answers 0 was cut short by a signal, and is taken up again.
bool wait_until_ready(os_socket sock, int events) {
  int ready = 0;
  while ((ready = os_socket_wait(sock, events, -1)) == 0) {
  }
  return ready > 0;
}

template <typename Byte, typename Transfer>
bool transfer_all(os_socket sock, Byte* bytes, size_t size, Transfer transfer, int events) {
  bool was_ready = false;
  for (size_t done = 0; done < size;) {
    const ssize_t count = transfer(sock, bytes + done, size - done);
    // A socket that was ready and still moves nothing has lost its peer.
    if (count < 0 || (count == 0 && (was_ready || !wait_until_ready(sock, events)))) return false;
    was_ready = count == 0;
    done += count;
  }
  return true;
}

}  // namespace

ssize_t os_socket_recv(os_socket sock, void* data, size_t size) { return receive(sock, data, size, 0); }

ssize_t os_socket_peek(os_socket sock, void* data, size_t size) { return receive(sock, data, size, MSG_PEEK); }

ssize_t os_socket_send(os_socket sock, const void* data, size_t size) {
  if (!PL_VERIFY(sock != 0 && data != nullptr, "sock && data")) return -1;
  return size != 0 ? transfer_result(send(os_socket_fd(sock), data, size, SEND_FLAGS)) : 0;
}

ssize_t os_socket_recvv(os_socket sock, const iovec* list, size_t size) {
  return os_socket_urecvv(sock, nullptr, list, size);
}

ssize_t os_socket_sendv(os_socket sock, const iovec* list, size_t size) {
  if (!PL_VERIFY(sock != 0 && list != nullptr && size != 0, "sock && list && size")) return -1;
  const msghdr message = message_of(list, size);
  return transfer_result(sendmsg(os_socket_fd(sock), &message, SEND_FLAGS));
}

ssize_t os_socket_urecv(os_socket sock, os_ipaddr* addr, void* data, size_t size) {
  if (!PL_VERIFY(sock != 0 && data != nullptr, "sock && data")) return -1;
  const iovec whole{data, size};
  return size != 0 ? os_socket_urecvv(sock, addr, &whole, 1) : 0;
}

ssize_t os_socket_usend(os_socket sock, const os_ipaddr* addr, const void* data, size_t size) {
  if (!PL_VERIFY(sock != 0 && addr != nullptr && data != nullptr, "sock && addr && data")) return -1;
  const iovec whole{const_cast<void*>(data), size};
  return size != 0 ? os_socket_usendv(sock, addr, &whole, 1) : 0;
}

ssize_t os_socket_urecvv(os_socket sock, os_ipaddr* addr, const iovec* list, size_t size) {
  if (!PL_VERIFY(sock != 0 && list != nullptr && size != 0, "sock && list && size")) return -1;

  sockaddr_storage sender{};
  msghdr message = message_of(list, size);
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  const ssize_t count = recvmsg(os_socket_fd(sock), &message, 0);

  if (count >= 0 && addr != nullptr) {
    // A stream, or a unix socket without a name, has no sender to tell.
    os_ipaddr_clear(addr);
    if (sender.ss_family != AF_UNSPEC) os_sockaddr_save(addr, &sender);
  }
  return transfer_result(count);
}

ssize_t os_socket_usendv(os_socket sock, const os_ipaddr* addr, const iovec* list, size_t size) {
  if (!PL_VERIFY(sock != 0 && addr != nullptr && list != nullptr && size != 0, "sock && addr && list && size") ||
      !PL_VERIFY(!os_ipaddr_is_empty(addr), "!os_ipaddr_is_empty(addr)")) {
    return -1;
  }
  sockaddr_storage receiver;
  msghdr message = message_of(list, size);
  message.msg_name = &receiver;
  message.msg_namelen = os_sockaddr_load(&receiver, addr);
  return message.msg_namelen != 0 ? transfer_result(sendmsg(os_socket_fd(sock), &message, SEND_FLAGS)) : -1;
}

int os_socket_wait_impl(os_socket sock, int events, int timeout_ms) {
  if (!PL_VERIFY(sock != 0, "sock") || !PL_VERIFY(os_socket_fd(sock) >= 0, "fd >= 0")) return -1;

  pollfd watched{.fd = os_socket_fd(sock)};
  if ((events & OS_SOCKET_READABLE) != 0) watched.events |= POLLIN;
  if ((events & OS_SOCKET_WRITABLE) != 0) watched.events |= POLLOUT;
  const int count = poll(&watched, 1, timeout_ms);
  if (count == 0 || (count < 0 && errno == EINTR)) return 0;
  if (!PL_VERIFY(count >= 0, "r >= 0")) return -1;

  // The kernel flags a pending error, which spares every other wait the call that asks for it.
  if ((watched.revents & (POLLERR | POLLNVAL)) != 0 && raise_pending_error(sock)) return -1;
  // After a hang-up no transfer would block.
  if ((watched.revents & (POLLERR | POLLHUP)) != 0) watched.revents = watched.events;
  return ((watched.revents & POLLIN) != 0 ? OS_SOCKET_READABLE : 0) |
         ((watched.revents & POLLOUT) != 0 ? OS_SOCKET_WRITABLE : 0);
}

int os_socket_wait(os_socket sock, int events, int timeout_ms) { return os_socket_wait_impl(sock, events, timeout_ms); }

bool os_socket_recv_all(os_socket sock, void* data, size_t size) {
  return transfer_all(sock, static_cast<char*>(data), size, os_socket_recv, OS_SOCKET_READABLE);
}

bool os_socket_send_all(os_socket sock, const void* data, size_t size) {
  return transfer_all(sock, static_cast<const char*>(data), size, os_socket_send, OS_SOCKET_WRITABLE);
}
