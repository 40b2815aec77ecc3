#include <initializer_list>
#include <span>
#include <string>

#include "libnet/proxy_connect.h"
#include "libpal/basic/byte_order.h"
#include "libpal/basic/log.h"
#include "libpal/network/sockaddr.h"
#include "libpal/string/view.h"

namespace {

constexpr uint8_t COMMAND_CONNECT = 1;
constexpr size_t PORT_SIZE = 2;

constexpr uint8_t SOCKS4_VERSION = 4;
constexpr uint8_t SOCKS4_GRANTED = 0x5a;
constexpr size_t SOCKS4_MAX_USER = 4087;
constexpr os_ipv4 UNRESOLVED_ADDRESS{{255, 255, 255, 255}};
constexpr os_ipv4 SOCKS4A_ADDRESS{{0, 0, 0, 1}};

constexpr uint8_t SOCKS5_VERSION = 5;
constexpr uint8_t METHOD_NONE = 0;
constexpr uint8_t METHOD_PASSWORD = 2;
constexpr uint8_t METHOD_REFUSED = 0xff;
constexpr uint8_t PASSWORD_VERSION = 1;
constexpr uint8_t ADDRESS_IPV4 = 1;
constexpr uint8_t ADDRESS_NAME = 3;
constexpr uint8_t ADDRESS_IPV6 = 4;
constexpr uint8_t REPLY_SUCCESS = 0;
constexpr uint8_t REPLY_GENERAL_FAILURE = 1;

/// From REPLY_GENERAL_FAILURE on.
constexpr const char* SOCKS5_FAILURES[] = {
    "General SOCKS server failure!", "Connection not allowed by ruleset!",
    "Network unreachable!",          "Host unreachable!",
    "Connection refused!",           "TTL (packet time to live) expired!",
    "SOCKS Command not supported!",  "Address type not supported!",
};

class socks_request {
 public:
  socks_request(std::initializer_list<uint8_t> start) : bytes_(start.begin(), start.end()) {}

  void add_byte(uint8_t byte) { bytes_ += static_cast<char>(byte); }
  void add_bytes(std::span<const uint8_t> bytes) { bytes_.append(bytes.begin(), bytes.end()); }
  void add_port(int port) {
    uint8_t bytes[PORT_SIZE];
    store_be<uint16_t>(bytes, port);
    add_bytes(bytes);
  }
  void add_terminated(std::string_view text) { bytes_.append(text) += '\0'; }
  /// The text holds at most 255 bytes.
  void add_counted(std::string_view text) {
    add_byte(text.size());
    bytes_ += text;
  }

  /// Sends the request, and answers how much of `reply` came back; or -1.
  ssize_t exchange(net_conn* conn, std::span<uint8_t> reply) const {
    if (net_write(conn, bytes_.data(), bytes_.size()) != std::ssize(bytes_)) return -1;
    return net_read(conn, reply.data(), reply.size());
  }

 private:
  std::string bytes_;
};

bool fits_counted(const char* text, const char* what, verr_info* err) {
  if (sv_of(text).size() <= UINT8_MAX) return true;
  VERR_SET(err, VERR_BAD_ARGUMENT, "SOCKS5 %s is too long", what);
  return false;
}

bool send_password(net_conn* conn, const proxy_info& proxy, verr_info* err) {
  if (!fits_counted(proxy.user, "user name", err) || !fits_counted(proxy.password, "password", err)) return false;

  socks_request request{PASSWORD_VERSION};
  request.add_counted(proxy.user);
  request.add_counted(proxy.password);
  uint8_t reply[2]{};
  if (request.exchange(conn, reply) == std::ssize(reply) && reply[1] == REPLY_SUCCESS) return true;
  VERR_SET(err, VERR_BAD_ARGUMENT, "Proxy password or user name error");
  return false;
}

bool authenticate(net_conn* conn, const proxy_info& proxy, verr_info* err) {
  const bool has_user = proxy.user[0] != '\0';
  const socks_request greeting = has_user ? socks_request{SOCKS5_VERSION, 2, METHOD_NONE, METHOD_PASSWORD}
                                          : socks_request{SOCKS5_VERSION, 1, METHOD_NONE};
  uint8_t reply[2]{};
  const ssize_t count = greeting.exchange(conn, reply);
  const uint8_t method = has_user || reply[1] == METHOD_NONE ? reply[1] : METHOD_REFUSED;
  if (count != std::ssize(reply) || reply[0] != SOCKS5_VERSION || method == METHOD_REFUSED) {
    PL_LOG(LOG2_DBG, "nrbytes=%zd buf[0]=0x%x buf[1]=0x%x error\n", count, reply[0], method);
    VERR_SET(err, VERR_BAD_ARGUMENT, "Proxy read return error");
    return false;
  }
  return method != METHOD_PASSWORD || send_password(conn, proxy, err);
}

socks_request socks5_connect_request(const char* host, int port) {
  socks_request request{SOCKS5_VERSION, COMMAND_CONNECT, 0};
  if (os_ipv4 ipv4; os_ipv4_cstr_set(&ipv4, host)) {
    request.add_byte(ADDRESS_IPV4);
    request.add_bytes(ipv4.addr);
  } else if (os_ipv6 ipv6{}; os_ipv6_cstr_set(&ipv6, host)) {
    request.add_byte(ADDRESS_IPV6);
    request.add_bytes(ipv6.addr);
  } else {
    request.add_byte(ADDRESS_NAME);
    request.add_counted(host);
  }
  request.add_port(port);
  return request;
}

void set_socks5_failure(uint8_t code, verr_info* err) {
  if (code >= REPLY_GENERAL_FAILURE && code <= std::size(SOCKS5_FAILURES)) {
    VERR_SET(err, VERR_FAILURE, "%s", SOCKS5_FAILURES[code - REPLY_GENERAL_FAILURE]);
  } else {
    VERR_SET(err, VERR_FAILURE, "proxy unkown error: %d", code);
  }
}

bool skip_bound_address(net_conn* conn, uint8_t type) {
  uint8_t size = 0;
  switch (type) {
    case ADDRESS_IPV4: size = sizeof(os_ipv4::addr); break;
    case ADDRESS_IPV6: size = sizeof(os_ipv6::addr); break;
    case ADDRESS_NAME:
      if (net_read(conn, &size, 1) != 1) return false;
      break;
    default: return true;
  }
  uint8_t skipped[UINT8_MAX + PORT_SIZE];
  const ssize_t wanted = size + PORT_SIZE;
  return net_read(conn, skipped, wanted) == wanted;
}

}  // namespace

int proxy_sock4_init(net_conn* conn, const char* host, int port, const proxy_info* proxy, verr_info* err) {
  PL_LOG(LOG2_VERB, "==>\n");
  os_ipaddr target{};
  if (!os_addrinfo_addr(host, &target)) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "addrinfo_addr %s error", host);
    return -1;
  }
  if (os_ipaddr_family(&target) != OS_IPADDR_IPV4) {
    VERR_SET(err, VERR_FAILURE, "SOCK4 does not support IPv6");
    return -1;
  }
  PL_LOG(LOG2_VERB, "hostaddr=%x\n", load_be<uint32_t>(target.ipv4.addr));
  const bool by_name = os_ipv4_is_equal(&target.ipv4, &UNRESOLVED_ADDRESS);
  if (by_name) PL_LOG(LOG2_VERB, "use socks4a\n");

  socks_request request{SOCKS4_VERSION, COMMAND_CONNECT};
  request.add_port(port);
  request.add_bytes(by_name ? SOCKS4A_ADDRESS.addr : target.ipv4.addr);
  request.add_terminated(sv_of(proxy->user).substr(0, SOCKS4_MAX_USER));
  if (by_name) request.add_terminated(host);

  const net_shared_timeout whole_handshake{conn};
  uint8_t reply[8]{};
  const ssize_t count = request.exchange(conn, reply);
  if (count == std::ssize(reply) && reply[0] == 0 && reply[1] == SOCKS4_GRANTED) return count;
  PL_LOG(LOG2_DBG, "ret=%zd error\n", count);
  VERR_SET(err, VERR_FAILURE, "proxy read return error");
  return -1;
}

int proxy_sock5_init(net_conn* conn, const char* host, int port, const proxy_info* proxy, verr_info* err) {
  PL_LOG(LOG2_VERB, "=>\n");
  const net_shared_timeout whole_handshake{conn};
  if (!fits_counted(host, "host name", err) || !authenticate(conn, *proxy, err)) return -1;

  uint8_t reply[4]{};
  const bool whole = socks5_connect_request(host, port).exchange(conn, reply) == std::ssize(reply);
  if (!whole || reply[0] != SOCKS5_VERSION || reply[1] != REPLY_SUCCESS) {
    set_socks5_failure(whole ? reply[1] : REPLY_GENERAL_FAILURE, err);
    return -1;
  }
  if (skip_bound_address(conn, reply[3])) return 0;
  VERR_SET(err, VERR_FAILURE, "SOCKS5 reply cut short in its bound address");
  return -1;
}
