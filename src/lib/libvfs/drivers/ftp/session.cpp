#include "libvfs/drivers/ftp/session.h"

#include <cstdarg>

#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libvfs/drivers/ftp/parse.h"

namespace {

constexpr size_t CODE_DIGITS = 3;
constexpr size_t MAX_REPLY_SIZE = 0x10000;
/// Opens a Telnet command on the control connection; as data it is written twice.
constexpr char TELNET_ESCAPE = '\xff';

int lose(ftp_session& session, verrno reason) {
  if (session.usable()) session.control->failure = reason;
  return session.code = -1;
}

bool ends_reply(std::string_view line, std::string_view first_line) {
  return line.starts_with(first_line.substr(0, CODE_DIGITS)) && !line.substr(CODE_DIGITS).starts_with('-');
}

int exchange(ftp_session& session, std::string_view command, int timeout_ms) {
  std::string line;
  for (const char c : command) line.append(c == TELNET_ESCAPE ? 2 : 1, c);
  line += "\r\n";
  if (!ftp_is_one_line(command)) return lose(session, VERR_BAD_ARGUMENT);
  if (line.size() >= FTP_LINE_SIZE) return lose(session, VERR_NAME_TOO_LONG);
  if (!session.control->write(line)) return lose(session, VERR_NET_RESET);
  return ftp_reply(session, timeout_ms);
}

struct login_step {
  const char* verb;
  std::string argument;
  int expected;
  int timeout_ms = FTP_READ_TIMEOUT_MS;
};

bool take_step(ftp_session& session, const login_step& step) {
  if (exchange(session, step.verb + step.argument, step.timeout_ms) == step.expected) return true;
  PL_LOG(LOG2_ERR, "ftp_cmd %s ret=%d\n error\n", step.verb, session.code);
  return false;
}

/// Answers false with the code and the reply of the step that failed left in the session.
bool log_in(ftp_session& session, const ftp_account& account) {
  if (ftp_reply(session) != FTP_READY) {
    PL_LOG(LOG2_ERR, "ftp_reply ret=%d\n error\n", session.code);
    return false;
  }

  // A server may let a user in on the name alone.
  const int user = exchange(session, "USER " + account.user, FTP_READ_TIMEOUT_MS);
  if (user == FTP_NEED_PASSWORD) {
    if (!take_step(session, {"PASS", ' ' + account.password, FTP_LOGGED_IN, FTP_SLOW_REPLY_TIMEOUT_MS})) return false;
  } else if (user != FTP_LOGGED_IN) {
    PL_LOG(LOG2_ERR, "ftp_cmd USER ret=%d\n error\n", user);
    return false;
  }
  return take_step(session, {"SYST", "", FTP_SYSTEM_TYPE}) && take_step(session, {"FEAT", "", FTP_FEATURES});
}

/// Listings and status come by MLSD and MLST, which a server offers together when FEAT names MLST.
bool offers_listings(const ftp_session& session, verr_info* err) {
  if (ftp_lists_feature(session.reply, "MLST")) return true;
  constexpr const char* REASON = "ftp server offers no MLSD: its features name no MLST, and listings need both";
  PL_LOG(LOG2_ERR, "%s\n", REASON);
  VERR_SET(err, VERR_UNSUPPORTED, "%s", REASON);
  return false;
}

/// Once for the whole session, because servers also refuse SIZE in text mode.
bool use_binary_mode(ftp_session& session) {
  if (ftp_cmd(session, "TYPE I") == FTP_OK) return true;
  PL_LOG(LOG2_ERR, "ftp_cmd TYPE I ret=%d error\n", session.code);
  return false;
}

verrno status_of(int code, verrno unavailable) {
  switch (code) {
    case FTP_UNAVAILABLE: return unavailable;
    case FTP_NO_STORAGE:
    case FTP_OVER_QUOTA: return VERR_NO_SPACE;
    case FTP_NOT_LOGGED_IN:
    case FTP_BAD_NAME: return VERR_NO_ACCESS;
    case FTP_UNKNOWN_COMMAND:
    case FTP_NOT_IMPLEMENTED: return VERR_UNSUPPORTED;
    default: return VERR_DEVICE_IO;
  }
}

}  // namespace

std::unique_ptr<ftp_session> ftp_login(const ftp_account& account, verr_info* err) {
  auto session = std::make_unique<ftp_session>();
  session->control = ftp_stream::connect(account.host.c_str(), account.port, err);
  if (!session->control) {
    PL_LOG(LOG2_ERR, "connet %s:%d failed\n", account.host.c_str(), account.port);
    return nullptr;
  }
  if (log_in(*session, account)) {
    if (!offers_listings(*session, err)) return nullptr;
    if (use_binary_mode(*session)) return session;
  }

  ftp_failed(*session, err);
  VERR_SET(err, err->code, "ftp login failed: %s", verr_info_msg(err));
  return nullptr;
}

int ftp_reply(ftp_session& session, int timeout_ms) {
  const os_deadline deadline{timeout_ms};
  session.reply.clear();
  for (size_t size = 0; size < MAX_REPLY_SIZE && session.usable(); size += session.reply.back().size() + 1) {
    std::optional<std::string> line = session.control->read_line(deadline);
    if (!line) return lose(session, VERR_NET_RESET);
    session.reply.push_back(std::move(*line));

    const std::string_view first = session.reply.front();
    const std::optional<uint16_t> code = sv_to_int<uint16_t>(first.substr(0, CODE_DIGITS));
    if (!code || first.size() < CODE_DIGITS) break;
    if (!ends_reply(session.reply.back(), first)) continue;
    if (*code == FTP_CLOSING) session.control->failure = VERR_NET_RESET;
    return session.code = *code;
  }
  return lose(session, VERR_NET_PROTOCOL);
}

int ftp_cmd(ftp_session& session, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string command = str_vformat(fmt, args);
  va_end(args);
  return exchange(session, command, FTP_READ_TIMEOUT_MS);
}

bool ftp_is_one_line(std::string_view text) { return !sv_contains_any(text, "\r\n"); }

std::unique_ptr<ftp_stream> ftp_pasv_mode(ftp_session& session, verr_info* err) {
  std::unique_ptr<ftp_stream> data;
  if (ftp_cmd(session, "PASV") != FTP_PASSIVE) {
    ftp_failed(session, err);
  } else if (const std::optional<uint16_t> port = ftp_parse_pasv_port(session.reply.back())) {
    // The host in the reply is ignored: behind NAT it is wrong, and a hostile server could name any machine.
    data = ftp_stream::connect(session.control->peer().c_str(), *port, err);
  } else {
    VERR_SET(err, VERR_NET_PROTOCOL, "%s", session.reply.back().c_str());
  }
  if (!data) PL_LOG(LOG2_ERR, "ftp_cmd PASV ret=%d error\n", session.code);
  return data;
}

bool ftp_failed(const ftp_session& session, verr_info* err, verrno unavailable) {
  if (session.code < 0) {
    VERR_SET_CODE(err, session.control->failure);
  } else {
    VERR_SET(err, status_of(session.code, unavailable), "%s", session.reply.back().c_str());
  }
  return false;
}
