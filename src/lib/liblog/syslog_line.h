// Syslog lines, and the connection that they are sent on. Failures are printed on standard error.
#pragma once

#include <span>
#include <string_view>

struct log2_ctx;

inline constexpr int SYSLOG_PROTO_UDP = 2;
inline constexpr int SYSLOG_PROTO_TCP = 4;

struct syslog_code {
  const char* name;
  int code;
};

/// The code of a name in any case, or of a decimal number that some row has; else -1.
int syslog_name_2_code(std::string_view name, std::span<const syslog_code> table);
/// The priority word of a log level.
const char* syslog_level_name(int level);

/// A null `port` means that of the syslog service. Answers a descriptor, or -1. Connecting and sending give up after a
/// fraction of a second.
[[nodiscard]] int syslog_open(const char* host, const char* port, int proto_flags);
void syslog_close(int sock);

/// `name` is a priority like "user.info" or "info". The time that `ctx` puts before its lines is left out of `message`.
/// The caller holds the log's lock. Answers the bytes sent, or -1 when the line was not sent whole.
int syslog_write(log2_ctx* ctx, int sock, const char* name, const char* tag, std::string_view message);
