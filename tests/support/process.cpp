#include "support/process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "support/expect.h"
#include "support/files.h"

namespace {

constexpr int EXEC_FAILED = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

unique_fd new_capture() {
  unique_fd capture{memfd_create("capture", MFD_CLOEXEC)};
  EXPECT_EQ(fcntl(capture.get(), F_SETFL, O_APPEND), 0);
  return capture;
}

std::string captured(const unique_fd& capture) { return read_file("/proc/self/fd/" + std::to_string(capture.get())); }

int execute(std::vector<std::string> argv, std::vector<std::string> env) {
  for (std::string& entry : env) putenv(entry.data());
  std::vector<char*> words;
  for (std::string& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  execvp(words[0], words.data());
  std::perror(words[0]);
  return EXEC_FAILED;
}

run_result finish(child_process&& child) {
  const int status = child.wait();
  return {status, child.output()};
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : child_process([&] { return execute(argv, env); }) {}

child_process::child_process(const std::function<int()>& body) : capture_(new_capture()) {
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    status_ = -1;
  }
  if (pid_ != 0) return;

  // Should the test itself be killed, its children go with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
  dup2(capture_.get(), STDOUT_FILENO);
  dup2(capture_.get(), STDERR_FILENO);
  const int status = body();
  std::fflush(nullptr);
  _exit(status);
}

child_process::~child_process() {
  if (!running()) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool child_process::running() {
  int raw = 0;
  if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : SIGNAL_STATUS_BASE + WTERMSIG(raw);
  }
  return !status_;
}

void child_process::signal(int number) {
  if (running()) kill(pid_, number);
}

int child_process::wait() {
  EXPECT_TRUE(wait_until([this] { return !running(); })) << "the child did not end:\n" << output();
  return status_.value_or(-1);
}

std::string child_process::output() const { return captured(capture_); }

bool child_process::wait_for_output(std::string_view text) const {
  return wait_until([&] { return output().find(text) != std::string::npos; });
}

std::vector<pid_t> thread_ids(pid_t pid) {
  std::vector<pid_t> tids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    tids.push_back(std::stoi(entry.path().filename()));
  }
  // The process's own thread first: a thread that started later may have been given a lower number.
  std::ranges::sort(tids, {}, [pid](pid_t tid) { return std::pair{tid != pid, tid}; });
  return tids;
}

bool signal_thread(pid_t pid, pid_t tid, int number) { return syscall(SYS_tgkill, pid, tid, number) == 0; }

run_result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  return finish(child_process{argv, env});
}

run_result run_shell(const std::string& command) { return run_program({"/bin/sh", "-c", command}); }

run_result run_forked(const std::function<int()>& body) { return finish(child_process{body}); }

output_capture::output_capture(int fd) : fd_(fd), saved_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), capture_(new_capture()) {
  std::fflush(nullptr);
  dup2(capture_.get(), fd_);
}

output_capture::~output_capture() {
  std::fflush(nullptr);
  dup2(saved_.get(), fd_);
}

std::string output_capture::text() const {
  std::fflush(nullptr);
  return captured(capture_);
}
