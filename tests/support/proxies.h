// Real proxies on loopback.
#pragma once

#include <cstdint>
#include <string>

#include "support/files.h"
#include "support/process.h"

enum class proxy_kind { http, socks5 };

/// tinyproxy or microsocks, listening once it is constructed. With a user it asks for the password.
class proxy_server {
 public:
  explicit proxy_server(proxy_kind kind, const std::string& user = "", const std::string& password = "");

  uint16_t port() const { return port_; }
  /// With the credentials that it asks for.
  const std::string& url() const { return url_; }
  /// Whether its log shows a request for this port, which proves that a connection did not go round it.
  [[nodiscard]] bool wait_for_target(uint16_t target_port) const;

 private:
  temp_dir dir_;
  uint16_t port_;
  std::string url_;
  child_process process_;
};
