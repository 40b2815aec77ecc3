#include <string>

#include "libnet/proxy_connect.h"
#include "libpal/basic/log.h"
#include "libpal/string/base64.h"
#include "libpal/string/bounded.h"

namespace {

/// The start of the status line, as in "HTTP/1.1 200".
constexpr ssize_t STATUS_SIZE = 12;
constexpr size_t STATUS_CLASS_OFFSET = 9;
constexpr size_t MAX_HEAD_SIZE = 64 * 1024;

std::string basic_credentials(const proxy_info& proxy) {
  const std::string plain = str_format("%s:%s", proxy.user, proxy.password);
  std::string encoded(str_base64_encoded_size(plain.size()), '\0');
  str_base64_encode_str(plain.c_str(), encoded.data(), encoded.size());
  encoded.pop_back();
  return encoded;
}

std::string connect_request(const char* host, int port, const proxy_info& proxy, const std::string& credentials) {
  const std::string target = str_format(os_ipv6_text_valid(host) ? "[%s]:%d" : "%s:%d", host, port);
  std::string request = str_format("CONNECT %s HTTP/1.1\r\nHost: %s\r\n", target.c_str(), target.c_str());
  if (proxy.user[0] != '\0') request += "Proxy-Authorization: Basic " + credentials + "\r\n";
  return request + "\r\n";
}

/// Goes byte by byte, because what follows the head is the target's.
bool skip_head(net_conn* conn) {
  std::string head;
  while (!head.ends_with("\r\n\r\n") && !head.ends_with("\r\n\n")) {
    char byte = 0;
    if (head.size() == MAX_HEAD_SIZE || net_read(conn, &byte, 1) != 1) return false;
    head += byte;
  }
  return true;
}

}  // namespace

int proxy_http_init(net_conn* conn, const char* host, int port, const proxy_info* proxy, verr_info* err) {
  PL_LOG(LOG2_VERB, "==>\n");
  const net_shared_timeout whole_handshake{conn};

  PL_LOG(LOG2_VERB, "[%s]", connect_request(host, port, *proxy, "***").c_str());
  const std::string request = connect_request(host, port, *proxy, basic_credentials(*proxy));
  if (net_write(conn, request.data(), request.size()) != std::ssize(request)) {
    VERR_SET(err, VERR_FAILURE, "proxy send error");
    return -1;
  }

  char status[STATUS_SIZE];
  const ssize_t count = net_read(conn, status, sizeof status);
  PL_LOG(LOG2_VERB, "ret=%zd\n", count);
  if (count != STATUS_SIZE) {
    VERR_SET(err, VERR_FAILURE, "proxy recv len error");
    PL_LOG(LOG2_DBG, "net_read ret=%zd !=12 error\n", count);
    return -1;
  }
  if (const char status_class = status[STATUS_CLASS_OFFSET]; status_class != '2') {
    status[STATUS_SIZE - 1] = '\0';
    PL_LOG(LOG2_DBG, "net_read [%s] buf[9]=%c !=2 error\n", status, status_class);
    VERR_SET(err, VERR_FAILURE, status_class == '4' ? "proxy user or pwd error" : "proxy read return error");
    return -1;
  }

  PL_LOG(LOG2_VERB, "read last...\n");
  if (!skip_head(conn)) {
    VERR_SET(err, VERR_FAILURE, "proxy read return error");
    return -1;
  }
  PL_LOG(LOG2_DBG, "proxy init ok!!\n");
  return 0;
}
