// The syslog output: one connection, made at the first line and again when it is lost.
//
// Each routine takes the log's lock itself, unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct log2_ctx;

struct log_syslog_state {
  log2_ctx* ctx;
  bool configured = false;
  std::string url;
  std::string host;
  uint16_t port = 0;  ///< 0 means that of the syslog service.
  int proto_flags = 0;
  int sock = -1;
  uint64_t next_attempt_ms = 0;  ///< Until then, lines that find no connection are dropped.
};

/// `url` is like "udp://host" or "tcp://host:port". Answers 0, or -1 with the output off.
int log_net_open(log_syslog_state* state, const char* url);
void log_syslog_close(log_syslog_state* state);
std::string log_syslog_get_url(const log_syslog_state* state);

/// Replaces the connection. The caller holds the log's lock. Answers 0, or -1.
int log_syslog_open(log_syslog_state* state);
/// The caller holds the log's lock. Answers as syslog_write, or 0 while the output is off.
int log_syslog_write(log_syslog_state* state, int level, const char* tag, std::string_view line);
