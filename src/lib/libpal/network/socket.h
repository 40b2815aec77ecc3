// Sockets behind small handles. They are non-blocking and close-on-exec, and may be used from any thread.
//
// A transfer answers the byte count; 0 when it was interrupted or would block (errno says so) and at the end of the
// stream (errno is untouched); -1 with errno for any other error.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/network/ipaddr.h"

/// The descriptor plus 1, so that 0 means none.
using os_socket = int;

constexpr int os_socket_fd(os_socket sock) { return sock - 1; }
constexpr os_socket os_socket_from_fd(int fd) { return fd + 1; }

/// Owns a socket. Closing keeps errno.
class unique_socket {
 public:
  unique_socket() = default;
  explicit unique_socket(os_socket sock) : fd_(os_socket_fd(sock)) {}

  explicit operator bool() const { return static_cast<bool>(fd_); }
  os_socket get() const { return os_socket_from_fd(fd_.get()); }
  [[nodiscard]] os_socket release() { return os_socket_from_fd(fd_.release()); }
  void reset(os_socket sock = 0) { fd_.reset(os_socket_fd(sock)); }

 private:
  unique_fd fd_;
};

/// Type codes: the class (stream, datagram, raw) in the high byte, and the protocol in the low one.
inline constexpr uint32_t OS_SOCKET_TCP = 0x101;
inline constexpr uint32_t OS_SOCKET_UDP = 0x202;
inline constexpr uint32_t OS_SOCKET_ICMP = 0x303;

inline constexpr int OS_SOCKET_READABLE = 1;
inline constexpr int OS_SOCKET_WRITABLE = 2;

inline constexpr int OS_SOCKET_KILL_RECV = 0;
inline constexpr int OS_SOCKET_KILL_SEND = 1;
inline constexpr int OS_SOCKET_KILL_BOTH = 2;

/// Each code takes an int, unless it says otherwise.
enum os_socket_ctrl_code : int {
  OS_SOCKET_CTRL_SET_BLOCK = 0,
  OS_SOCKET_CTRL_GET_BLOCK = 1,  ///< bool*
  OS_SOCKET_CTRL_SET_RCVBUF = 2,
  OS_SOCKET_CTRL_GET_RCVBUF = 3,  ///< int*
  OS_SOCKET_CTRL_SET_SNDBUF = 4,
  OS_SOCKET_CTRL_GET_SNDBUF = 5,  ///< int*
  OS_SOCKET_CTRL_SET_NODELAY = 6,
  OS_SOCKET_CTRL_GET_NODELAY = 7,  ///< bool*
  OS_SOCKET_CTRL_SET_KEEPINTVL = 8,
  OS_SOCKET_CTRL_SET_KEEPALIVE = 9,
  OS_SOCKET_CTRL_SET_NOSIGNAL = 10,  ///< Linux has no such option, so it always fails.
  OS_SOCKET_CTRL_SET_KEEPIDLE = 11,
  OS_SOCKET_CTRL_SET_KEEPCNT = 12,
  OS_SOCKET_CTRL_ADD_MEMBERSHIP = 13,  ///< The text of an IPv4 group
};

/// Ignores SIGPIPE for the whole process.
bool os_socket_init_env();
void os_socket_exit_env();

[[nodiscard]] os_socket os_socket_init(uint32_t type, os_ipaddr_kind kind);
/// Two connected unix sockets of the class of `type`.
[[nodiscard]] bool os_socket_pair(uint32_t type, os_socket pair[2]);
/// Shuts a direction down.
bool os_socket_kill(os_socket sock, int how);
/// Closes the socket.
bool os_socket_exit(os_socket sock);

/// A getter that fails stores 0. A code with the wrong kind of argument counts as unknown.
bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, int value);
bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, int* value);
bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, bool* value);
bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, const char* text);
void os_socket_reuse_addr_port(os_socket sock);

/// Answers 1 when connected, 0 while in progress (wait until writable and call again), or -1.
int os_socket_connect(os_socket sock, const os_ipaddr* addr);
bool os_socket_bind(os_socket sock, const os_ipaddr* addr);
bool os_socket_listen(os_socket sock, int backlog);
/// The next pending connection, with TCP no-delay, or 0. In these three `addr` may be null.
[[nodiscard]] os_socket os_socket_accept(os_socket sock, os_ipaddr* addr);
bool os_socket_local(os_socket sock, os_ipaddr* addr);
bool os_socket_peer(os_socket sock, os_ipaddr* addr);

ssize_t os_socket_recv(os_socket sock, void* data, size_t size);
/// As os_socket_recv, but the bytes stay to be received.
ssize_t os_socket_peek(os_socket sock, void* data, size_t size);
ssize_t os_socket_send(os_socket sock, const void* data, size_t size);
ssize_t os_socket_recvv(os_socket sock, const iovec* list, size_t size);
ssize_t os_socket_sendv(os_socket sock, const iovec* list, size_t size);
/// Datagrams. A receiver that does not care for the sender passes null.
ssize_t os_socket_urecv(os_socket sock, os_ipaddr* addr, void* data, size_t size);
ssize_t os_socket_usend(os_socket sock, const os_ipaddr* addr, const void* data, size_t size);
ssize_t os_socket_urecvv(os_socket sock, os_ipaddr* addr, const iovec* list, size_t size);
ssize_t os_socket_usendv(os_socket sock, const os_ipaddr* addr, const iovec* list, size_t size);

/// Waits for OS_SOCKET_READABLE, OS_SOCKET_WRITABLE or both; without a limit when `timeout_ms` is negative. Answers
/// the ready bits, 0 after the time-out or a signal, or -1 with errno, which is how a pending error is reported.
int os_socket_wait_impl(os_socket sock, int events, int timeout_ms);
int os_socket_wait(os_socket sock, int events, int timeout_ms);
/// Answers the pending error and clears it: 0 for none, -1 when it cannot be read.
int os_socket_take_error(os_socket sock);

/// Answer whether all `size` bytes were moved. They wait without a limit.
[[nodiscard]] bool os_socket_recv_all(os_socket sock, void* data, size_t size);
[[nodiscard]] bool os_socket_send_all(os_socket sock, const void* data, size_t size);
