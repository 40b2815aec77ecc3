/*
 * Keeps one connection to a syslog host and sends log lines over it. Opening by URL only stores
 * the target; the first line written makes the connection, and a failed send makes it again. All
 * state lies in log_syslog_state under the log's lock, and after a failed retry lines that cannot
 * be sent are dropped until a pause has passed.
 */
#include "liblog/syslog_client.h"

#include <cstdio>
#include <utility>

#include "liblog/section.h"
#include "liblog/syslog_line.h"
#include "liblog/trace.h"
#include "libpal/basic/log.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

namespace {

/// A host that does not answer costs one time-out in this span, and not one for every line.
constexpr uint64_t RETRY_PAUSE_MS = 5000;

// The descriptor is forgotten as it is closed, so a second call does nothing.
void disconnect(log_syslog_state* state) { syslog_close(std::exchange(state->sock, -1)); }

int send_line(const log_syslog_state* state, int level, const char* tag, std::string_view line) {
  if (state->sock < 0) return -1;
  // "notice" is the longest name that syslog_level_name gives.
  char name[sizeof "user.notice"];
  str_sprintf_s(name, sizeof name, "user.%s", syslog_level_name(level));
  return syslog_write(state->ctx, state->sock, name, tag, line);
}

}  // namespace

int log_net_open(log_syslog_state* state, const char* url) {
  log2_debug_printf("log_net_open [%s]\n", url_masked(url).c_str());
  const parsed_url parsed{url};
  if (!parsed.valid) PL_LOG(LOG2_DBG, "url_parser %s failed\n", url_masked(url).c_str());

  const log_section section;
  // Must come before the assignment, which sets `sock` to -1 and would lose an open descriptor.
  // The assignment also clears the pause, so a new host is tried at once.
  disconnect(state);
  *state = {
      .ctx = state->ctx,
      .configured = parsed.valid,
      .url = url,
      .host = parsed.host,
      .port = parsed.port,
      .proto_flags = sv_of(parsed.protocol) == "tcp" ? SYSLOG_PROTO_TCP : SYSLOG_PROTO_UDP,
  };
  return parsed.valid ? 0 : -1;
}

void log_syslog_close(log_syslog_state* state) {
  const log_section section;
  disconnect(state);
  state->configured = false;
}

std::string log_syslog_get_url(const log_syslog_state* state) { return log_locked_copy(state->url); }

int log_syslog_open(log_syslog_state* state) {
  disconnect(state);
  const std::string port = std::to_string(state->port);
  state->sock = syslog_open(state->host.c_str(), state->port != 0 ? port.c_str() : nullptr, state->proto_flags);
  return state->sock >= 0 ? 0 : -1;
}

int log_syslog_write(log_syslog_state* state, int level, const char* tag, std::string_view line) {
  if (!state->configured) return 0;
  int sent = send_line(state, level, tag, line);
  if (sent >= 0 || os_mono_ms() < state->next_attempt_ms) return sent;

  log_syslog_open(state);
  sent = send_line(state, level, tag, line);
  if (sent < 0) {
    std::fprintf(stderr, "syslog_write %s err\n", url_masked(state->url).c_str());
    disconnect(state);
    // Counted from the end of the attempt, so the time-out itself does not use up the pause.
    state->next_attempt_ms = os_mono_ms() + RETRY_PAUSE_MS;
  }
  return sent;
}
