// The stand-in zbsd server as a child process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/certificate.h"
#include "support/files.h"
#include "support/process.h"

/// Serves `root` on a free port from construction on.
class standin_server {
 public:
  static constexpr const char* USER = "alice";
  static constexpr const char* PASSWORD = "s3cr3t-pw";

  /// `options` are further arguments, such as {"--version", "1.5.2"}. With `tls` it serves zbps:// under a
  /// self-signed certificate.
  explicit standin_server(const std::string& root, const std::vector<std::string>& options = {}, bool tls = false);

  uint16_t port() const { return port_; }
  /// The URL of the root with the right user and password, and without a query. `via` is the port of a relay.
  std::string url(uint16_t via = 0) const;

  /// Kills the server. One that is started again has the same port and remembers nothing.
  void stop() { process_.reset(); }
  void start();
  child_process& process() { return *process_; }

 private:
  std::optional<self_signed_certificate> certificate_;
  uint16_t port_;
  std::vector<std::string> argv_;
  std::unique_ptr<child_process> process_;
};
