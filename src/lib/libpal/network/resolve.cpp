#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/network/sockaddr.h"
#include "libpal/network/udp.h"
#include "libpal/string/bounded.h"

namespace {

void free_answers(addrinfo* answers) { freeaddrinfo(answers); }
using answers_ptr = pl_owner<addrinfo, free_answers>;

answers_ptr look_up(const char* name, int port, int family, int socket_type) {
  const addrinfo hints{.ai_family = family, .ai_socktype = socket_type};
  addrinfo* answers = nullptr;
  if (getaddrinfo(name, port != 0 ? str_format("%d", port).c_str() : nullptr, &hints, &answers) != 0) return nullptr;
  return answers_ptr{answers};
}

}  // namespace

bool os_addrinfo_addr(const char* name, os_ipaddr* addr) {
  if (!PL_VERIFY(name != nullptr && addr != nullptr, "name && addr")) return false;

  const os_ipaddr_kind kind = os_ipaddr_family(addr);
  const int family = kind == OS_IPADDR_IPV4 ? AF_INET : kind == OS_IPADDR_IPV6 ? AF_INET6 : AF_UNSPEC;
  const answers_ptr answer = look_up(name, addr->port, family, SOCK_STREAM);
  if (!answer || !PL_VERIFY(answer->ai_addr != nullptr, "answer && answer->ai_addr")) return false;

  sockaddr_storage saddr{};
  std::memcpy(&saddr, answer->ai_addr, std::min<size_t>(answer->ai_addrlen, sizeof saddr));
  return os_sockaddr_save(addr, &saddr) != 0;
}

const char* os_addrinfo_name(const os_ipaddr* addr, char* name, size_t size) {
  if (!PL_VERIFY(addr != nullptr && name != nullptr && size != 0, "addr && name && maxn")) return nullptr;

  sockaddr_storage saddr;
  const socklen_t length = os_sockaddr_load(&saddr, addr);
  if (length == 0 || getnameinfo(as_sockaddr(&saddr), length, name, size, nullptr, 0, NI_NAMEREQD) != 0) return nullptr;
  return name;
}

os_socket os_udp_open(const char* host, int port) {
  if (!PL_VERIFY(host != nullptr, "host")) return 0;

  const answers_ptr answer = look_up(host, port, AF_UNSPEC, SOCK_DGRAM);
  if (!answer) {
    PL_LOG(LOG2_VERB | LOG2_F_ERRNO, "failed to resolve name %s port %d error: ", host, port);
    return 0;
  }
  unique_fd fd{socket(answer->ai_family, answer->ai_socktype | SOCK_CLOEXEC, answer->ai_protocol)};
  if (!fd || connect(fd.get(), answer->ai_addr, answer->ai_addrlen) != 0) return 0;
  return os_socket_from_fd(fd.release());
}

ssize_t os_udp_send(os_socket sock, const void* data, size_t size) { return send(os_socket_fd(sock), data, size, 0); }

int os_udp_close(os_socket sock) { return close(os_socket_fd(sock)); }
