#include "support/loopback.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "support/expect.h"

namespace {

sockaddr_in loopback_address(uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

unique_fd bound_socket(int type, uint16_t port = 0) {
  unique_fd socket_fd{socket(AF_INET, type | SOCK_CLOEXEC, 0)};
  const sockaddr_in address = loopback_address(port);
  EXPECT_EQ(bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return socket_fd;
}

}  // namespace

bool enter_private_network() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const unique_fd control{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  loopback.ifr_flags = IFF_UP;
  return ioctl(control.get(), SIOCSIFFLAGS, &loopback) == 0;
}

unique_fd loopback_socket(int type, uint16_t port) {
  unique_fd socket_fd = bound_socket(type, port);
  if (type == SOCK_STREAM) {
    EXPECT_EQ(listen(socket_fd.get(), SOMAXCONN), 0);
  }
  return socket_fd;
}

uint16_t local_port(int socket_fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  EXPECT_EQ(getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  return ntohs(address.sin_port);
}

uint16_t free_port() {
  // A socket that is bound but does not listen keeps the kernel from handing the port out again, refuses
  // connections, and shares the port with a server that asks for it by number.
  static std::vector<unique_fd> reserved;
  const int socket_fd = reserved.emplace_back(bound_socket(SOCK_STREAM)).get();
  const int on = 1;
  EXPECT_EQ(setsockopt(socket_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  return local_port(socket_fd);
}

unique_fd loopback_connect(uint16_t port) {
  unique_fd socket_fd{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  const sockaddr_in address = loopback_address(port);
  if (connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) socket_fd.reset();
  return socket_fd;
}

bool wait_for_port(uint16_t port) {
  return wait_until([port] { return static_cast<bool>(loopback_connect(port)); });
}

std::string receive_some(int socket_fd) {
  std::string bytes(0x10000, '\0');
  ssize_t got = -1;
  EXPECT_TRUE(wait_until([&] { return (got = recv(socket_fd, bytes.data(), bytes.size(), MSG_DONTWAIT)) >= 0; }));
  bytes.resize(got > 0 ? got : 0);
  return bytes;
}
