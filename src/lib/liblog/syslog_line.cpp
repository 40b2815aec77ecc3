/*
 * Resolves and connects to a syslog host, and formats and sends single lines to it. It keeps no
 * connection: syslog_open gives the caller a descriptor, which goes into each syslog_write and at
 * last into syslog_close. Names such as "user.notice" become the number at the head of the line
 * through two tables. Failures are printed to standard error, since a line logged under the log's
 * lock would be dropped as nested.
 */
#include "liblog/syslog_line.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "liblog/context.h"
#include "liblog/trace.h"
#include "libpal/os/thread.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"

namespace {

// Room for the longest message and its header: the host is cut at 32 characters and the tag at 64,
// so a whole line stays below 1000.
constexpr size_t LINE_SIZE = 1536;
constexpr size_t MAX_MESSAGE_LENGTH = 800;

/// Every thread that logs waits while one connects or sends.
constexpr timeval SOCKET_TIMEOUT{.tv_sec = 0, .tv_usec = 500'000};

// The next facility number after local7: 23 * 8 is 184, and 24 * 8 is 192.
constexpr int FACILITY_MARK = 192;
constexpr int PRIORITY_NONE = 16;

// Some names share a code, such as "auth" and "security". Lookups answer the code alone, so it
// does not matter which row is found.
constexpr syslog_code FACILITIES[] = {
    {"kern", LOG_KERN},     {"user", LOG_USER},      {"mail", LOG_MAIL},         {"daemon", LOG_DAEMON},
    {"auth", LOG_AUTH},     {"syslog", LOG_SYSLOG},  {"lpr", LOG_LPR},           {"news", LOG_NEWS},
    {"uucp", LOG_UUCP},     {"cron", LOG_CRON},      {"authpriv", LOG_AUTHPRIV}, {"ftp", LOG_FTP},
    {"local0", LOG_LOCAL0}, {"local1", LOG_LOCAL1},  {"local2", LOG_LOCAL2},     {"local3", LOG_LOCAL3},
    {"local4", LOG_LOCAL4}, {"local5", LOG_LOCAL5},  {"local6", LOG_LOCAL6},     {"local7", LOG_LOCAL7},
    {"security", LOG_AUTH}, {"mark", FACILITY_MARK},
};

constexpr syslog_code PRIORITIES[] = {
    {"emerg", LOG_EMERG},   {"panic", LOG_EMERG}, {"alert", LOG_ALERT},     {"crit", LOG_CRIT},
    {"err", LOG_ERR},       {"error", LOG_ERR},   {"warning", LOG_WARNING}, {"warn", LOG_WARNING},
    {"notice", LOG_NOTICE}, {"info", LOG_INFO},   {"debug", LOG_DEBUG},     {"none", PRIORITY_NONE},
};

struct service {
  int socket_type;
  const char* name;
  const char* assigned_port;  ///< For a system whose list of services lacks the name.
};

constexpr service UDP_SERVICE{SOCK_DGRAM, "syslog", "514"};
constexpr service TCP_SERVICE{SOCK_STREAM, "syslog-conn", "601"};

using addrinfo_ptr = pl_owner<addrinfo, freeaddrinfo>;

addrinfo_ptr resolve(const char* host, const char* port, const service& kind) {
  const addrinfo hints{.ai_family = AF_UNSPEC, .ai_socktype = kind.socket_type};
  addrinfo* found = nullptr;
  int error = getaddrinfo(host, port, &hints, &found);
  // Compares the pointers on purpose: they are equal only when syslog_open filled in the default
  // name. A port that the caller chose is never replaced by the assigned one.
  if (error == EAI_SERVICE && port == kind.name) error = getaddrinfo(host, kind.assigned_port, &hints, &found);
  return addrinfo_ptr{error == 0 ? found : nullptr};
}

/// The time-out for sending also bounds connect().
unique_fd connect_to(const addrinfo& address) {
  // Owned from the start, so the failure path below closes it. SOCK_CLOEXEC keeps it out of
  // programs that the process starts.
  unique_fd sock{socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol)};
  if (!sock || setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &SOCKET_TIMEOUT, sizeof SOCKET_TIMEOUT) != 0 ||
      connect(sock.get(), address.ai_addr, address.ai_addrlen) != 0) {
    return {};
  }
  return sock;
}

const char* own_host_name() {
  // Asked for once, at the first line; a later change of the host name is not seen.
  static const auto name = [] {
    std::array<char, 128> text{};
    // The last byte is held back and stays 0, since a name that is cut may come without a NUL.
    gethostname(text.data(), text.size() - 1);
    return text;
  }();
  return name[0] == '\0' || sv_of(name.data()) == "(none)" ? "unknown" : name.data();
}

int checked_code(std::string_view name, std::span<const syslog_code> table, const char* kind) {
  const int code = syslog_name_2_code(name, table);
  if (code < 0) std::fprintf(stderr, "unknown %s name: %.*s\n", kind, static_cast<int>(name.size()), name.data());
  return code;
}

// "user.notice" gives 8 | 5 = 13. Without a dot the whole name is the priority and the facility is
// user, so "err" gives 8 | 3 = 11. An unknown half gives -1.
int priority_value(std::string_view name) {
  const sv_halves halves = sv_cut(name, '.');
  const int facility = halves.found ? checked_code(halves.before, FACILITIES, "facility") : LOG_USER;
  if (facility < 0) return -1;
  const int priority = checked_code(halves.found ? halves.after : name, PRIORITIES, "priority");
  return priority < 0 ? -1 : (priority & LOG_PRIMASK) | (facility & LOG_FACMASK);
}

/// A line from log2_write has no time, whatever the context's parts say.
std::string_view without_time(std::string_view message, int parts) {
  if ((parts & (LOG2_PART_TIME | LOG2_PART_TIME_MS)) == 0) return message;
  // A '0' stands for any digit, and other characters must match exactly. "12:34:56 hello" becomes
  // "hello"; a message shorter than the shape cannot match and stays whole.
  const std::string_view shape = (parts & LOG2_PART_TIME) != 0 ? "00:00:00 " : "00:00:00.000 ";
  const auto fits = [](char c, char wanted) { return wanted == '0' ? ascii_is_digit(c) : c == wanted; };
  return std::ranges::equal(message.substr(0, shape.size()), shape, fits) ? message.substr(shape.size()) : message;
}

}  // namespace

int syslog_name_2_code(std::string_view name, std::span<const syslog_code> table) {
  // A name that is a number is looked up by code, and must still be in the table: "3" finds "err"
  // among the priorities, "99" gives -1.
  const std::optional<int> number = sv_to_int<int>(name);
  const auto row = std::ranges::find_if(
      table, [&](const syslog_code& entry) { return number ? entry.code == *number : sv_iequals(name, entry.name); });
  return row != table.end() ? row->code : -1;
}

// Each answer must be a name in PRIORITIES, as syslog_write looks it up there. LOG2_DBG and
// LOG2_VERB share "debug".
const char* syslog_level_name(int level) {
  switch (level) {
    case LOG2_CRIT: return "crit";
    case LOG2_ERR: return "error";
    case LOG2_WARN: return "warn";
    case LOG2_NOTI: return "notice";
    case LOG2_INFO: return "info";
    default: return "debug";
  }
}

int syslog_open(const char* host, const char* port, int proto_flags) {
  // With both protocol bits set, UDP wins.
  const service& kind = (proto_flags & SYSLOG_PROTO_UDP) != 0 ? UDP_SERVICE : TCP_SERVICE;
  // Must stay this very pointer, because resolve() recognises the default by it.
  if (port == nullptr) port = kind.name;
  log2_debug_printf("syslog_open [%s:%s]==>\n", host, port);

  const addrinfo_ptr address = resolve(host, port, kind);
  if (!address) {
    std::fprintf(stderr, "failed to resolve name %s port %s\n", host, port);
    return -1;
  }
  unique_fd sock = connect_to(*address);
  if (!sock) std::fprintf(stderr, "failed to connect to %s port %s\n", host, port);
  // The descriptor passes to the caller, or -1 if there is none.
  return sock.release();
}

void syslog_close(int sock) {
  if (sock >= 0) close(sock);
}

int syslog_write(log2_ctx* ctx, int sock, const char* name, const char* tag, std::string_view message) {
  // Skips "Thu ", and the format then takes 15 characters: "Jan  1 00:00:00".
  constexpr size_t WEEKDAY_LENGTH = 4;
  const time_t now = std::time(nullptr);
  char date[sizeof "Thu Jan  1 00:00:00 1970\n"] = "";
  ctime_r(&now, date);
  // The time is removed before the cut, so it does not use up any of the 800 characters.
  message = without_time(message, log2_ctx_get(ctx)->flags).substr(0, MAX_MESSAGE_LENGTH);

  char line[LINE_SIZE];
  const int len = str_sprintf_s2(line, sizeof line, "<%d>%.15s %.32s %.64s[%d]: %.*s", priority_value(name),
                                 date + WEEKDAY_LENGTH, own_host_name(), sv_of(tag).empty() ? "<someone>" : tag,
                                 os_getpid(), static_cast<int>(message.size()), message.data());
  // The NUL goes along: on a stream it is what ends a line.
  const int size = len + 1;
  // A partial send counts as a failure. MSG_NOSIGNAL turns a connection closed by the peer into an
  // error, where SIGPIPE would by default end the process.
  return send(sock, line, size, MSG_NOSIGNAL) == size ? size : -1;
}
