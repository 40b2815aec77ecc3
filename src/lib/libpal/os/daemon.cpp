#include "libpal/os/daemon.h"

#include <fcntl.h>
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

namespace {

// A report is one of these bytes, then the reason. It is written in one piece, so one read gets all of it.
constexpr char REPORT_READY = '+';
constexpr char REPORT_FAILURE = '-';

/// The way to the waiting process, while this one owes it a report.
int report_fd = -1;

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
  const unique_fd fd{std::exchange(report_fd, -1)};
  report.resize(std::min<size_t>(report.size(), PIPE_BUF));
  while (write(fd.get(), report.data(), report.size()) < 0 && errno == EINTR) {
  }
}

int await_report(int fd, verr_info* err) {
  char report[PIPE_BUF];
  ssize_t size = 0;
  while ((size = read(fd, report, sizeof report)) < 0 && errno == EINTR) {
  }
  if (size > 0 && report[0] == REPORT_READY) _exit(EXIT_SUCCESS);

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

int os_daemonize_awaited(verr_info* err) {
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
    return await_report(read_end.get(), err);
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
  if (report_fd >= 0) send_report({REPORT_READY});
}

void os_daemon_report_failure(const char* reason) {
  if (report_fd < 0) return;
  send_report(REPORT_FAILURE + std::string{reason});
  _exit(EXIT_FAILURE);
}
