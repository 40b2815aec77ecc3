// One control connection: commands and replies in strict alternation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libvfs/drivers/ftp/stream.h"

inline constexpr int FTP_DATA_OPEN_ALREADY = 125;
inline constexpr int FTP_DATA_OPENING = 150;
inline constexpr int FTP_OK = 200;
inline constexpr int FTP_FEATURES = 211;
inline constexpr int FTP_FILE_STATUS = 213;
inline constexpr int FTP_SYSTEM_TYPE = 215;
inline constexpr int FTP_READY = 220;
inline constexpr int FTP_TRANSFER_DONE = 226;
inline constexpr int FTP_PASSIVE = 227;
inline constexpr int FTP_LOGGED_IN = 230;
inline constexpr int FTP_ACTION_DONE = 250;
inline constexpr int FTP_PATH_NAME = 257;
inline constexpr int FTP_NEED_PASSWORD = 331;
inline constexpr int FTP_PENDING = 350;
inline constexpr int FTP_CLOSING = 421;
inline constexpr int FTP_NO_STORAGE = 452;
inline constexpr int FTP_UNKNOWN_COMMAND = 500;
inline constexpr int FTP_NOT_IMPLEMENTED = 502;
inline constexpr int FTP_NOT_LOGGED_IN = 530;
inline constexpr int FTP_UNAVAILABLE = 550;
inline constexpr int FTP_OVER_QUOTA = 552;
inline constexpr int FTP_BAD_NAME = 553;

/// For the replies that healthy servers hold back: a refused password, and the end of an upload on a slow disk.
inline constexpr int FTP_SLOW_REPLY_TIMEOUT_MS = 15000;

struct ftp_account {
  std::string host;
  int port;
  std::string user;
  std::string password;
};

struct ftp_session {
  std::unique_ptr<ftp_stream> control;
  int code = 0;                    ///< Of the last reply; -1 when there was none.
  std::vector<std::string> reply;  ///< Its lines.

  /// A session whose reply was late or garbled could answer the next command with it, so it is never used again.
  bool usable() const { return control->failure == VERR_OK; }
};

/// A session that is logged in and in binary mode, or null with `err` filled.
std::unique_ptr<ftp_session> ftp_login(const ftp_account& account, verr_info* err);

/// Reads one reply of one or more lines. Answers its code, or -1.
int ftp_reply(ftp_session& session, int timeout_ms = FTP_READ_TIMEOUT_MS);

/// Sends one command and answers the code of its reply, or -1.
[[gnu::format(printf, 2, 3)]] int ftp_cmd(ftp_session& session, const char* fmt, ...);

/// Whether the text can be sent as the argument of one command.
bool ftp_is_one_line(std::string_view text);

/// A new data connection, or null with `err` filled.
std::unique_ptr<ftp_stream> ftp_pasv_mode(ftp_session& session, verr_info* err);

constexpr bool ftp_transfer_started(int code) { return code == FTP_DATA_OPENING || code == FTP_DATA_OPEN_ALREADY; }
constexpr bool ftp_transfer_done(int code) { return code == FTP_TRANSFER_DONE || code == FTP_ACTION_DONE; }

/// Records why the last command failed, in the server's words, and answers false. Servers say 550 for a missing file
/// and for a forbidden one alike, so the caller tells which it means.
bool ftp_failed(const ftp_session& session, verr_info* err, verrno unavailable = VERR_NO_ACCESS);
