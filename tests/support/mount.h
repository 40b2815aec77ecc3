// Real mounts, served by another process, that go away however their test ends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

inline constexpr const char* ZBUE_PROGRAM = ZBUE_BIN_DIR "/zbue";

/// By the kernel's table, so it never waits for the mount itself.
bool is_mounted(const std::string& dir);

/// A scratch directory that is unmounted before it is removed.
class mount_point : public temp_dir {
 public:
  ~mount_point();
};

/// A mount that is in place, or a failed test. One that is left to the end must unmount with status 0.
class live_mount : public mount_point {
 public:
  /// Runs `zbue -u url -m <this directory> -r query`, followed by `arguments`.
  explicit live_mount(const std::string& url, const std::string& query = "options=rw",
                      const std::vector<std::string>& arguments = {}, const std::vector<std::string>& env = {});
  /// Runs a function, which mounts on the directory that it is given, in a fork of this process.
  explicit live_mount(const std::function<int(const std::string& dir)>& serve);
  ~live_mount();

  /// close() does not wait for the program to release the handle; this does.
  void wait_for_releases() const;
  /// Unmounts from outside, and answers the exit status.
  int unmount();
  /// Waits until the process has ended by itself, and answers its exit status.
  int wait();

  child_process& process() { return process_; }

 private:
  void wait_until_mounted();

  child_process process_;
  bool ended_ = false;
};

/// The names in a directory, without "." and "..". Fails the test when the listing fails or repeats a name.
std::set<std::string> list_names(const std::string& dir);

/// The errno of a system call that has just answered `result`; 0 when it succeeded.
inline int errno_of(long result) { return result < 0 ? errno : 0; }

/// Runs a shell command; a failure shows its output.
testing::AssertionResult shell_succeeds(const std::string& command);
