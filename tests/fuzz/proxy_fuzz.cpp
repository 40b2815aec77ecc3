// A proxy's side of the handshake. The first part chooses: '4' or '5' for SOCKS and else HTTP, and 'u' for a user.
#include "fuzz/outside.h"
#include "libnet/conn.h"
#include "libpal/string/view.h"

namespace {

std::string g_sent_by_proxy;

/// Whether these bytes are a reply that grants the connection, and none of the target's.
bool is_whole_grant(std::string_view scheme, std::string_view reply) {
  if (scheme == "socks4") return reply.size() == 8 && reply[1] == 0x5a;
  if (scheme == "socks5") return reply.substr(reply[1] == 2 ? 4 : 2).starts_with({"\5\0", 2});
  const std::string_view head = reply.substr(12);
  const size_t last_line = std::min(head.find("\r\n\r\n"), head.find("\r\n\n"));
  return reply[9] == '2' && last_line < head.size() && head.size() - last_line <= 4;
}

}  // namespace

void fuzz(const std::string& text) {
  g_sent_by_proxy.clear();
  g_render_part = [](std::string_view part) {
    g_sent_by_proxy += part;
    return std::string{part};
  };
  const std::string scheme = sv_contains(text, '4') ? "socks4" : sv_contains(text, '5') ? "socks5" : "http";
  const std::string url =
      "tcp://127.0.0.1:1?proxy_url=" + scheme + (sv_contains(text, 'u') ? "://u:pw@" : "://") + "127.0.0.1:2";

  net_conn conn{};
  verr_info err{};
  if (net_open3(&conn, url.c_str(), nullptr, &err) != 0) {
    REQUIRE(err.code != VERR_OK && conn.handle.socket == 0);
    return;
  }
  REQUIRE(is_whole_grant(scheme, g_sent_by_proxy.substr(0, bytes_received())));
  char line[16];
  for (int length = 1; length > 0;) REQUIRE((length = net_gets(&conn, line, sizeof line)) < std::ssize(line));
  net_close(&conn);
}
