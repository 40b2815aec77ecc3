#include "libpal/network/socket.h"

#include <netinet/in.h>

#include <csignal>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/network/sockaddr.h"

namespace {

constexpr int NEW_SOCKET_FLAGS = SOCK_NONBLOCK | SOCK_CLOEXEC;

constexpr uint8_t class_code(uint32_t type) { return type >> 8; }
constexpr uint8_t protocol_code(uint32_t type) { return type; }

int socket_class(uint32_t type) {
  switch (class_code(type)) {
    case class_code(OS_SOCKET_TCP): return SOCK_STREAM;
    case class_code(OS_SOCKET_UDP): return SOCK_DGRAM;
    case class_code(OS_SOCKET_ICMP): return SOCK_RAW;
    default: return -1;
  }
}

int socket_protocol(uint32_t type, os_ipaddr_kind kind) {
  if (kind == OS_IPADDR_UNIX) return 0;
  switch (protocol_code(type)) {
    case protocol_code(OS_SOCKET_TCP): return IPPROTO_TCP;
    case protocol_code(OS_SOCKET_UDP): return IPPROTO_UDP;
    case protocol_code(OS_SOCKET_ICMP):
      if (kind == OS_IPADDR_IPV6) return IPPROTO_ICMPV6;
      return PL_VERIFY(kind == OS_IPADDR_IPV4, "0") ? IPPROTO_ICMP : -1;
    default: return -1;
  }
}

/// `query` is getsockname or getpeername.
bool query_address(decltype(getsockname)* query, os_socket sock, os_ipaddr* addr) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;
  sockaddr_storage saddr{};
  socklen_t length = sizeof saddr;
  if (query(os_socket_fd(sock), as_sockaddr(&saddr), &length) != 0) return false;
  return addr == nullptr || os_sockaddr_save(addr, &saddr) != 0;
}

void* logged_handle(os_socket sock) { return reinterpret_cast<void*>(intptr_t{sock}); }

}  // namespace

bool os_socket_init_env() {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

void os_socket_exit_env() {}

os_socket os_socket_init(uint32_t type, os_ipaddr_kind kind) {
  if (!PL_VERIFY(type != 0, "type")) return 0;

  const int family = kind == OS_IPADDR_UNIX ? AF_UNIX : kind == OS_IPADDR_IPV6 ? AF_INET6 : AF_INET;
  const int sock_class = socket_class(type);
  const int protocol = socket_protocol(type, kind);
  int fd = -1;
  if (PL_VERIFY(sock_class >= 0 && protocol >= 0, "t >= 0 && p >= 0")) {
    fd = socket(family, sock_class | NEW_SOCKET_FLAGS, protocol);
  } else {
    errno = EINVAL;
  }

  const errno_guard keep;
  return PL_VERIFY(fd >= 0, "fd >= 0") ? os_socket_from_fd(fd) : 0;
}

bool os_socket_pair(uint32_t type, os_socket pair[2]) {
  if (!PL_VERIFY(type != 0 && pair != nullptr, "type && pair")) return false;
  const int sock_class = socket_class(type);
  if (!PL_VERIFY(sock_class >= 0, "t >= 0")) return false;

  int fds[2];
  if (socketpair(AF_UNIX, sock_class | NEW_SOCKET_FLAGS, 0, fds) != 0) return false;
  pair[0] = os_socket_from_fd(fds[0]);
  pair[1] = os_socket_from_fd(fds[1]);
  return true;
}

bool os_socket_kill(os_socket sock, int how) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;
  const int direction = how == OS_SOCKET_KILL_RECV ? SHUT_RD : how == OS_SOCKET_KILL_SEND ? SHUT_WR : SHUT_RDWR;
  if (shutdown(os_socket_fd(sock), direction) == 0) return true;
  PL_LOG(LOG2_VERB | LOG2_F_ERRNO, "kill: %p failed, eno: %d error: ", logged_handle(sock), errno);
  return false;
}

bool os_socket_exit(os_socket sock) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;
  if (close(os_socket_fd(sock)) == 0) return true;
  PL_LOG(LOG2_ERR, "close: %p failed, errno: %d\n", logged_handle(sock), errno);
  return false;
}

int os_socket_connect(os_socket sock, const os_ipaddr* addr) {
  if (!PL_VERIFY(sock != 0 && addr != nullptr, "sock && addr")) return -1;
  if (!PL_VERIFY(!os_ipaddr_is_empty(addr), "!os_ipaddr_is_empty(addr)")) return -1;

  sockaddr_storage saddr;
  const socklen_t length = os_sockaddr_load(&saddr, addr);
  if (length == 0) return -1;
  if (connect(os_socket_fd(sock), as_sockaddr(&saddr), length) == 0 || errno == EISCONN) return 1;
  return errno == EINTR || errno == EINPROGRESS || errno == EALREADY || errno == EAGAIN ? 0 : -1;
}

bool os_socket_bind(os_socket sock, const os_ipaddr* addr) {
  if (!PL_VERIFY(sock != 0 && addr != nullptr, "sock && addr")) return false;

  const int on = 1;
  if (os_ipaddr_family(addr) == OS_IPADDR_IPV6 &&
      setsockopt(os_socket_fd(sock), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
    PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "set only ipv6 error: ");
  }
  sockaddr_storage saddr;
  const socklen_t length = os_sockaddr_load(&saddr, addr);
  return length != 0 && bind(os_socket_fd(sock), as_sockaddr(&saddr), length) == 0;
}

bool os_socket_listen(os_socket sock, int backlog) {
  return PL_VERIFY(sock != 0, "sock") && listen(os_socket_fd(sock), backlog) == 0;
}

os_socket os_socket_accept(os_socket sock, os_ipaddr* addr) {
  if (!PL_VERIFY(sock != 0, "sock")) return 0;

  sockaddr_storage saddr{};
  socklen_t length = sizeof saddr;
  const int fd = accept4(os_socket_fd(sock), as_sockaddr(&saddr), &length, NEW_SOCKET_FLAGS);
  if (fd < 0) return 0;

  const os_socket accepted = os_socket_from_fd(fd);
  os_socket_ctrl(accepted, OS_SOCKET_CTRL_SET_NODELAY, 1);
  if (addr != nullptr) os_sockaddr_save(addr, &saddr);
  return accepted;
}

bool os_socket_local(os_socket sock, os_ipaddr* addr) { return query_address(getsockname, sock, addr); }

bool os_socket_peer(os_socket sock, os_ipaddr* addr) { return query_address(getpeername, sock, addr); }
