#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/network/socket.h"

namespace {

/// The option that suppresses SIGPIPE on the systems that have one.
constexpr int OPTION_NO_SIGNAL = 0x4000;

struct socket_option {
  os_socket_ctrl_code code;
  int level;
  int name;
};

constexpr socket_option SETTERS[] = {
    {OS_SOCKET_CTRL_SET_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {OS_SOCKET_CTRL_SET_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {OS_SOCKET_CTRL_SET_NODELAY, IPPROTO_TCP, TCP_NODELAY},
    {OS_SOCKET_CTRL_SET_KEEPINTVL, IPPROTO_TCP, TCP_KEEPINTVL},
    {OS_SOCKET_CTRL_SET_KEEPALIVE, SOL_SOCKET, SO_KEEPALIVE},
    {OS_SOCKET_CTRL_SET_NOSIGNAL, SOL_SOCKET, OPTION_NO_SIGNAL},
    {OS_SOCKET_CTRL_SET_KEEPIDLE, IPPROTO_TCP, TCP_KEEPIDLE},
    {OS_SOCKET_CTRL_SET_KEEPCNT, IPPROTO_TCP, TCP_KEEPCNT},
};

template <typename Value>
bool set_option(os_socket sock, int level, int name, const Value& value) {
  return setsockopt(os_socket_fd(sock), level, name, &value, sizeof value) == 0;
}

bool get_option(os_socket sock, int level, int name, int* value) {
  *value = 0;
  socklen_t size = sizeof *value;
  return getsockopt(os_socket_fd(sock), level, name, value, &size) == 0;
}

bool set_blocking(os_socket sock, bool blocking) {
  const int flags = fcntl(os_socket_fd(sock), F_GETFL);
  return flags >= 0 && fcntl(os_socket_fd(sock), F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

bool refuse_code(os_socket_ctrl_code code) {
  PL_LOG_AS("os_socket_ctrl", LOG2_ERR, "unknown socket ctrl: %lu\n", static_cast<unsigned long>(code));
  return false;
}

}  // namespace

bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, int value) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;
  if (code == OS_SOCKET_CTRL_SET_BLOCK) return set_blocking(sock, value != 0);

  const socket_option* const option = std::ranges::find(SETTERS, code, &socket_option::code);
  return option != std::end(SETTERS) ? set_option(sock, option->level, option->name, value) : refuse_code(code);
}

bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, int* value) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;
  if (code != OS_SOCKET_CTRL_GET_RCVBUF && code != OS_SOCKET_CTRL_GET_SNDBUF) return refuse_code(code);
  return PL_VERIFY(value != nullptr, "pbuff_size") &&
         get_option(sock, SOL_SOCKET, code == OS_SOCKET_CTRL_GET_RCVBUF ? SO_RCVBUF : SO_SNDBUF, value);
}

bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, bool* value) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;

  if (code == OS_SOCKET_CTRL_GET_BLOCK) {
    if (!PL_VERIFY(value != nullptr, "pis_block")) return false;
    const int flags = fcntl(os_socket_fd(sock), F_GETFL);
    *value = flags >= 0 && (flags & O_NONBLOCK) == 0;
    return flags >= 0;
  }
  if (code == OS_SOCKET_CTRL_GET_NODELAY) {
    if (!PL_VERIFY(value != nullptr, "penable")) return false;
    int enabled = 0;
    const bool known = get_option(sock, IPPROTO_TCP, TCP_NODELAY, &enabled);
    *value = enabled != 0;
    return known;
  }
  return refuse_code(code);
}

bool os_socket_ctrl(os_socket sock, os_socket_ctrl_code code, const char* text) {
  if (!PL_VERIFY(sock != 0, "sock")) return false;
  if (code != OS_SOCKET_CTRL_ADD_MEMBERSHIP) return refuse_code(code);

  os_ipv4 group;
  if (!os_ipv4_cstr_set(&group, text)) return false;
  ip_mreq request{};
  std::memcpy(&request.imr_multiaddr, group.addr, sizeof group.addr);
  return set_option(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, request);
}

void os_socket_reuse_addr_port(os_socket sock) {
  if (!PL_VERIFY(sock != 0, "sock")) return;
  if (!set_option(sock, SOL_SOCKET, SO_REUSEADDR, 1)) PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "reuseaddr: error: ");
  if (!set_option(sock, SOL_SOCKET, SO_REUSEPORT, 1)) PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "reuseport: error: ");
}

int os_socket_take_error(os_socket sock) {
  int error = 0;
  return get_option(sock, SOL_SOCKET, SO_ERROR, &error) ? error : -1;
}
