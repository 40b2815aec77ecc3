#include "libpal/os/daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/os/panic.h"

namespace {

// A report is one of these bytes, then the reason. It is written in one piece, so one read gets all of it.
constexpr char REPORT_READY = '+';
constexpr char REPORT_FAILURE = '-';

/// The way to the waiting process, while this one owes it a report. Once the report is sent it stays open until the
/// daemon ends, which the waiting process can then see.
int report_fd = -1;
bool reported = false;

pid_t fork_or_log() {
  // What is still buffered would otherwise go to /dev/null.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "can't fork\n");
  return pid;
}

pid_t first_fork() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "can't get file limit\n");
  return fork_or_log();
}

void silence_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) close(fd);
  if (open("/dev/null", O_RDWR) != STDIN_FILENO) PL_LOG(LOG2_DBG, "open /dev/null fail\n");
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (dup(STDIN_FILENO) != fd) PL_LOG(LOG2_DBG, "dup(0)fail\n");
  }
}

/// The daemon is the child of a session's leader, and so can never gain a controlling terminal.
int detach() {
  setsid();
  if (std::signal(SIGHUP, SIG_IGN) == SIG_ERR) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "can't ignore SIGHUP\n");
  const pid_t pid = fork_or_log();
  if (pid < 0) return -1;
  if (pid > 0) _exit(EXIT_SUCCESS);

  umask(0);
  silence_standard_streams();
  return 0;
}

void send_report(std::string report) {
  reported = true;
  report.resize(std::min<size_t>(report.size(), PIPE_BUF));
  while (write(report_fd, report.data(), report.size()) < 0 && errno == EINTR) {
  }
}

bool is_readable(int fd, int timeout_ms) {
  pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
  return poll(&wait, 1, timeout_ms) > 0;
}

/// Waits until one of the two is readable; answers whether the stop is.
bool stop_comes_first(int report, int stop_fd) {
  pollfd waits[] = {{.fd = report, .events = POLLIN, .revents = 0}, {.fd = stop_fd, .events = POLLIN, .revents = 0}};
  while (poll(waits, std::size(waits), -1) < 0 && errno == EINTR) {
  }
  return waits[1].revents != 0;
}

/// The daemon leads the group of the process that forked it, which has ended, so the group can be reached while the
/// daemon has not ended too: until then its end of the pipe is open.
int pass_stop_on(pid_t group, int report, verr_info* err) {
  pollfd end{.fd = report, .events = POLLIN, .revents = 0};
  if (poll(&end, 1, 0) >= 0 && (end.revents & POLLHUP) == 0) kill(-group, SIGTERM);
  char ignored[PIPE_BUF];
  for (ssize_t got = 1; got != 0;) {
    got = read(report, ignored, sizeof ignored);
    if (got < 0 && errno != EINTR) break;
  }
  VERR_SET(err, VERR_FAILURE, "%s", OS_DAEMON_STOPPED);
  return -1;
}

bool stop_signal_waits() {
  sigset_t waiting;
  sigpending(&waiting);
  return std::ranges::any_of(OS_STOP_SIGNALS, [&](int signo) { return sigismember(&waiting, signo) == 1; });
}

/// Whether the calling process was stopped, or else ends now: the daemon is ready.
bool stopped_once_ready(int stop_fd) {
  // A stop that comes from here on waits, and goes with this process; one that came meanwhile is taken afterwards.
  const os_stop_signals_held held;
  if (!is_readable(stop_fd, 0) && !stop_signal_waits()) _exit(EXIT_SUCCESS);
  return true;
}

int await_report(pid_t group, int fd, int stop_fd, verr_info* err) {
  if (stop_comes_first(fd, stop_fd)) return pass_stop_on(group, fd, err);

  char report[PIPE_BUF];
  ssize_t size = 0;
  while ((size = read(fd, report, sizeof report)) < 0 && errno == EINTR) {
  }
  if (size > 0 && report[0] == REPORT_READY && stopped_once_ready(stop_fd)) return pass_stop_on(group, fd, err);

  if (size > 1) {
    VERR_SET(err, VERR_FAILURE, "%.*s", static_cast<int>(size - 1), report + 1);
  } else {
    VERR_SET(err, VERR_FAILURE, "the daemon ended before it was ready");
  }
  return -1;
}

}  // namespace

int os_daemonize() {
  const pid_t pid = first_fork();
  if (pid > 0) _exit(EXIT_SUCCESS);
  return pid < 0 ? -1 : detach();
}

int os_daemonize_awaited(verr_info* err, int stop_fd) {
  int fds[2] = {-1, -1};
  const pid_t pid = pipe2(fds, O_CLOEXEC) == 0 ? first_fork() : -1;
  unique_fd read_end{fds[0]};
  unique_fd write_end{fds[1]};
  if (pid < 0) {
    VERR_SET_ERRNO(err);
    return -1;
  }
  if (pid > 0) {
    write_end.reset();
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return await_report(pid, read_end.get(), stop_fd, err);
  }

  // The pipe may have the number of a standard stream that this process lacked.
  report_fd = fcntl(write_end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (report_fd < 0) _exit(EXIT_FAILURE);
  read_end.reset();
  write_end.reset();
  if (detach() != 0) os_daemon_report_failure(os_errno_str());
  return 0;
}

void os_daemon_report_ready() {
  if (report_fd >= 0 && !reported) send_report({REPORT_READY});
}

void os_daemon_report_failure(const char* reason) {
  if (report_fd < 0 || reported) return;
  send_report(REPORT_FAILURE + std::string{reason});
  _exit(EXIT_FAILURE);
}
