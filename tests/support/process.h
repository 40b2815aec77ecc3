// Child processes that never outlive their test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/basic/owner.h"

/// A child with no input, whose output and errors go to one capture. One that still runs at the end is killed.
class child_process {
 public:
  /// Runs a program, found through PATH. Each entry of `env` is NAME=value.
  explicit child_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  /// Runs a function in a fork of this process; its answer is the exit status.
  explicit child_process(const std::function<int()>& body);
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  ~child_process();

  pid_t pid() const { return pid_; }
  bool running();
  void signal(int number);

  /// The exit status, or 128 plus the signal that ended it. Fails the test, and answers -1, when it does not end.
  int wait();

  /// All that it has printed so far.
  std::string output() const;
  [[nodiscard]] bool wait_for_output(std::string_view text) const;

 private:
  unique_fd capture_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// The threads of a process, the main one first; empty once it has ended.
std::vector<pid_t> thread_ids(pid_t pid);
/// Sends a signal to one thread of a process, as the kernel would deliver one there; false when it has ended.
bool signal_thread(pid_t pid, pid_t tid, int number);

struct run_result {
  int status;
  std::string output;
};

/// Each runs a child to its end.
run_result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
run_result run_shell(const std::string& command);
run_result run_forked(const std::function<int()>& body);

/// Collects what this process writes to a descriptor while it lives; by default standard error, where the log goes.
class output_capture {
 public:
  explicit output_capture(int fd = STDERR_FILENO);
  output_capture(const output_capture&) = delete;
  output_capture& operator=(const output_capture&) = delete;
  ~output_capture();

  std::string text() const;

 private:
  int fd_;
  unique_fd saved_;
  unique_fd capture_;
};
