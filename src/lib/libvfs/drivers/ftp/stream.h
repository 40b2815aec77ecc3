// One TCP connection to an FTP server, for commands or for data.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "libnet/conn.h"
#include "libpal/os/time.h"

inline constexpr int FTP_CONNECT_TIMEOUT_MS = 2000;
inline constexpr int FTP_READ_TIMEOUT_MS = 2000;
inline constexpr size_t FTP_LINE_SIZE = 4096;

/// A call that fails leaves the reason in `failure`, and the stream is of no further use.
class ftp_stream {
 public:
  /// Takes the socket over.
  explicit ftp_stream(os_socket connected);
  ftp_stream(const ftp_stream&) = delete;
  ftp_stream& operator=(const ftp_stream&) = delete;
  ~ftp_stream() { net_close(&conn_); }

  /// Null with `err` filled.
  static std::unique_ptr<ftp_stream> connect(const char* host, int port, verr_info* err);

  /// The next line without its end. Nothing after a failure, and at the end of the stream, where `failure` stays 0.
  std::optional<std::string> read_line(const os_deadline& deadline);
  /// Fills the buffer, short only at the end of the stream. Not to be mixed with read_line.
  std::optional<size_t> read(std::span<char> buffer);
  [[nodiscard]] bool write(std::string_view bytes);
  /// Ends the sending direction, and waits while the peer is still taking what was written.
  [[nodiscard]] bool drain();

  /// Whether the peer has sent something that was not read yet, or has closed.
  bool has_news() const;
  /// The peer's address as text; empty when it is not known.
  std::string peer() const;

  verrno failure = VERR_OK;

 private:
  /// Waits for some bytes; 0 at the end of the stream.
  std::optional<size_t> receive(std::span<char> buffer, const os_deadline& deadline);
  std::nullopt_t fail(verrno reason);

  net_conn conn_{};
  std::string unread_;
};
