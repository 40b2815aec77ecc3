#include "libpal/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/arg_vector.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

namespace {

constexpr uint32_t REAP_TIMEOUT_MS = 1000;
constexpr int FIRST_PRIVATE_FD = STDERR_FILENO + 1;

struct pipe_ends {
  unique_fd read;
  unique_fd write;

  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

void close_private_descriptors() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, FIRST_PRIVATE_FD, ~0U, 0) == 0) return;
#endif
  for (long fd = sysconf(_SC_OPEN_MAX) - 1; fd >= FIRST_PRIVATE_FD; --fd) close(static_cast<int>(fd));
}

/// Runs between fork and exec, where another thread may have left any lock held: it neither allocates nor logs.
[[noreturn]] void become_program(const char* program, char* const* argv, int data_fd, int data_target, int err_fd) {
  // When this process lacks a standard stream, a pipe has taken its number and is in the way.
  data_fd = fcntl(data_fd, F_DUPFD, FIRST_PRIVATE_FD);
  err_fd = fcntl(err_fd, F_DUPFD, FIRST_PRIVATE_FD);
  if (dup2(data_fd, data_target) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(errno);
  close_private_descriptors();
  // Ignoring it would be inherited, and programs count on it to end a pipeline.
  std::signal(SIGPIPE, SIG_DFL);
  execvp(program, argv);
  _exit(errno);
}

os_perrno* start_child(const char* command, const char* program, char* const* argv, std::string_view mode) {
  if (mode != "r" && mode != "w") {
    errno = EINVAL;
    return nullptr;
  }
  os_object<os_perrno> child = os_make<os_perrno>();
  os_text command_copy{os_strdup(command)};
  pipe_ends data;
  pipe_ends err;
  if (!child || !command_copy || !data.open() || !err.open()) return nullptr;

  const bool reading = mode == "r";
  child->pid = os_fork_to_exec();
  if (child->pid < 0) return nullptr;
  if (child->pid == 0) {
    become_program(program, argv, (reading ? data.write : data.read).get(), reading ? STDOUT_FILENO : STDIN_FILENO,
                   err.write.get());
  }
  child->command = command_copy.release();
  child->data_fd = (reading ? data.read : data.write).release();
  child->err_fd = err.read.release();
  return child.release();
}

/// Collects a pipe's bytes until its end.
struct pipe_reader {
  int fd;                           ///< Negative after the end.
  str_buf_ptr text{str_buf_new()};  ///< Null after a failure.

  void read_some() {
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) fd = -1;
    if (got < 0 || (got > 0 && text && str_buf_append(text.get(), chunk, got) < 0)) text.reset();
  }

  char* take() { return text ? str_buf_take_str(text.release()) : nullptr; }
};

char* read_to_end(int fd) {
  pipe_reader reader{fd};
  while (reader.fd >= 0) reader.read_some();
  return reader.take();
}

/// A child blocks on whichever pipe is full, so both are read as their bytes come.
bool read_both(pipe_reader& out, pipe_reader& err) {
  while (out.fd >= 0 || err.fd >= 0) {
    pollfd pipes[] = {{.fd = out.fd, .events = POLLIN}, {.fd = err.fd, .events = POLLIN}};
    if (poll(pipes, std::size(pipes), -1) < 0 && errno != EINTR) return false;
    if (pipes[0].revents != 0) out.read_some();
    if (pipes[1].revents != 0) err.read_some();
  }
  return out.text && err.text;
}

/// In a child: the handlers are this program's, and would act on its mounts and its log.
void restore_default_actions() {
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction action {};
    if (sigaction(signo, nullptr, &action) != 0 || action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)
      continue;
    action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signo, &action, nullptr);
  }
}

}  // namespace

pid_t os_fork_to_exec() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = fork();
  const int fork_errno = errno;
  if (pid == 0) restore_default_actions();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = fork_errno;
  return pid;
}

int os_system(const char* command) {
  const int status = os_system1(command);
  return status < 0 ? status : os_waitpid_status_2_eno(0, status, command);
}

int os_system1(const char* command) {
  const int status = std::system(command);
  if (status == -1) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "system [%s] error: ", url_masked(command).c_str());
  return status;
}

int os_waitpid_status_2_eno(pid_t pid, int status, const char* name) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);

  const std::string masked = url_masked(sv_of(name));
  if (WIFSIGNALED(status)) {
    PL_LOG(LOG2_ERR, "[%s] pid=%d killed by the %d signal", masked.c_str(), pid, WTERMSIG(status));
    return WTERMSIG(status);
  }
  if (WIFSTOPPED(status)) {
    PL_LOG(LOG2_ERR, "[%s] pid=%d stop by the %d signal", masked.c_str(), pid, WSTOPSIG(status));
    return WSTOPSIG(status);
  }
  PL_LOG(LOG2_ERR, "[%s] pid=%d wait_ret status=0x%x", masked.c_str(), pid, static_cast<unsigned>(status));
  return -1;
}

os_perrno* os_popen(const char* command, const char* mode) {
  const char* const argv[] = {"sh", "-c", command, nullptr};
  return start_child(command, "/bin/sh", const_cast<char* const*>(argv), sv_of(mode));
}

os_perrno* os_popen2(const char* command_line, const char* mode) {
  arg_vector words{command_line};
  return start_child(command_line, words.argv()[0], words.argv(), sv_of(mode));
}

int os_perrno_close(os_perrno* child) {
  if (child == nullptr) return -1;
  const os_object<os_perrno> record{child};
  const os_text command{child->command};
  close(child->data_fd);
  close(child->err_fd);
  return os_perrno_wait(child, REAP_TIMEOUT_MS);
}

char* os_perrno_read_out(os_perrno* child) { return read_to_end(child->data_fd); }

char* os_perrno_read_err(os_perrno* child) { return read_to_end(child->err_fd); }

int os_perrno_get(os_perrno* child) {
  if (child->done) return child->result;

  int status = 0;
  const pid_t reaped = waitpid(child->pid, &status, WNOHANG);
  if (reaped < 0) {
    PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "waitpid pid=%d error: ", child->pid);
    return -1;
  }
  if (reaped != child->pid) return 0;
  child->done = true;
  child->result = os_waitpid_status_2_eno(child->pid, status, child->command);
  return child->result;
}

int os_perrno_wait(os_perrno* child, uint32_t timeout_ms) {
  const os_deadline deadline{timeout_ms};
  for (;;) {
    const int result = os_perrno_get(child);
    if (result < 0 || child->done) return result;
    if (deadline.expired()) break;
    os_sleep_ms(1);
  }
  PL_LOG(LOG2_ERR, "waitpid pid=%d timeout_ms=%u...", child->pid, timeout_ms);
  return -1;
}

int os_popen_capture(const char* command, os_popen_method method, char** out, char** err) {
  if (out != nullptr) *out = nullptr;
  if (err != nullptr) *err = nullptr;
  const os_perrno_ptr child{method == OS_POPEN_SHELL ? os_popen(command, "r") : os_popen2(command, "r")};
  if (!child) return -1;

  pipe_reader output{child->data_fd};
  pipe_reader errors{child->err_fd};
  if (!read_both(output, errors)) return -1;
  if (out != nullptr) *out = output.take();
  if (err != nullptr) *err = errors.take();
  return os_perrno_wait(child.get(), REAP_TIMEOUT_MS);
}

int os_popen_capture_sh(const char* command, char** out, char** err) {
  return os_popen_capture(command, OS_POPEN_SHELL, out, err);
}

int os_popen_capture_argv(const char* command_line, char** out, char** err) {
  return os_popen_capture(command_line, OS_POPEN_ARGV, out, err);
}

int os_fork_failing_child() {
  const pid_t pid = os_fork_to_exec();
  if (pid != 0) return pid < 0 ? -1 : 0;

  constexpr std::string_view report = "execl failed\n";
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, report.data(), report.size());
  _exit(EXIT_FAILURE);
}

bool os_power(os_power_action action) {
  constexpr std::array commands{"halt", "poweroff", "reboot"};
  if (action < OS_POWER_HALT || action > OS_POWER_REBOOT) return false;
  return os_system(commands[action]) == 0;
}
