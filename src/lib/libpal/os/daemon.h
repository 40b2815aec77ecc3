// Becoming a daemon: no terminal, standard streams on /dev/null, file-creation mask 0, the same working directory.
// Only the calling thread lives on in the daemon.
#pragma once

#include "libpal/basic/verr.h"

/// Answers 0 in the daemon, while the calling process ends with status 0; -1 when a fork fails.
int os_daemonize();

/// As os_daemonize, but the calling process first waits for the daemon's report. It ends with status 0 when the daemon
/// is ready. When the daemon fails, or ends without a report, it is answered -1 with the reason in `err`. So it is too
/// when `stop_fd` becomes readable before it has ended, as a stop of the calling process makes it: the stop is then
/// passed on to the daemon as SIGTERM, and the answer comes once the daemon has ended.
int os_daemonize_awaited(verr_info* err, int stop_fd);
/// The reason given then.
inline constexpr const char* OS_DAEMON_STOPPED = "stopped before the daemon was ready";

// Both do nothing in a process that owes no report, so they can be called whether or not it became a daemon.

void os_daemon_report_ready();
/// Ends the daemon with status 1: the waiting process deals with the failure.
void os_daemon_report_failure(const char* reason);
