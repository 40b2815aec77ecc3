// FTP servers on loopback, for as long as their object lives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/files.h"
#include "support/process.h"

enum class ftp_software {
  pyftpdlib,
  proftpd,
  vsftpd,  ///< Anonymous and read-only, and it offers no MLSD.
  faulty,  ///< Serves no real files, and misbehaves as their names say: see faulty_ftp.py.
};

/// An idle time-out that a test can wait for, and that still lets a login through on a loaded machine.
inline constexpr int FTP_SHORT_IDLE_S = 3;

struct ftp_limits {
  int idle_seconds = 300;  ///< After which a control or data connection is dropped.
  int sessions = 100;
};

class ftp_server {
 public:
  ftp_server(ftp_software software, const std::string& root, ftp_limits limits = {});
  ~ftp_server();

  uint16_t port() const { return port_; }
  /// With the right user and password.
  std::string url(const std::string& path = "/") const;
  /// What the server has logged.
  std::string log() const { return process_->output(); }

 private:
  temp_dir settings_;
  uint16_t port_;
  std::optional<child_process> process_;
};
