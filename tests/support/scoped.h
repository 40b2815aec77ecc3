// Process-wide state that a test changes for a while and then gives back.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// Every variable of the environment, by name.
using environment_map = std::map<std::string, std::string>;
environment_map environment_now();
/// Makes the environment `wanted` again. Answers what differed, as NAME=value for what was set or changed and as NAME
/// for what was missing.
std::vector<std::string> restore_environment(const environment_map& wanted);

/// The whole environment comes back at the end of the scope, for code that sets variables of its own.
class saved_environment {
 public:
  saved_environment() : saved_(environment_now()) {}
  saved_environment(const saved_environment&) = delete;
  saved_environment& operator=(const saved_environment&) = delete;
  ~saved_environment() { restore_environment(saved_); }

 private:
  environment_map saved_;
};

/// Sets an environment variable, or unsets it when `value` is null, until the end of the scope.
class scoped_env {
 public:
  scoped_env(const char* name, const char* value);
  scoped_env(const char* name, const std::string& value) : scoped_env(name, value.c_str()) {}
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  ~scoped_env();

 private:
  std::string name_;
  std::optional<std::string> before_;
};

/// The time zone of the C library's local times until the end of the scope.
class scoped_time_zone {
 public:
  explicit scoped_time_zone(const char* zone);
  scoped_time_zone(const scoped_time_zone&) = delete;
  scoped_time_zone& operator=(const scoped_time_zone&) = delete;
  ~scoped_time_zone();

 private:
  std::optional<scoped_env> tz_;
};

/// Works in another directory until the end of the scope. Fails the test when either move fails.
class scoped_cwd {
 public:
  explicit scoped_cwd(const std::string& dir);
  scoped_cwd(const scoped_cwd&) = delete;
  scoped_cwd& operator=(const scoped_cwd&) = delete;
  ~scoped_cwd();

 private:
  std::string before_;
};

/// What a test or the library's start-up may change for the whole process, and a later test would inherit: what each
/// signal does, the limits of open files and of core files, the file mode creation mask, and whether the process adopts
/// the orphans among its descendants.
struct process_settings {
  /// By signal number; none where the signal's action cannot be read, as for those that the C library keeps.
  std::vector<std::optional<struct sigaction>> actions;
  rlimit open_files{};
  rlimit core_files{};
  mode_t mask = 0;
  /// None where it cannot be read, as under an emulator that does not know the call.
  std::optional<int> subreaper;
};
process_settings process_settings_now();
/// Makes `wanted` hold again. Answers what differed, one text each, such as "the umask at 077 rather than 022".
std::vector<std::string> restore_process_settings(const process_settings& wanted);

/// The signal actions, limits, umask and adoption come back at the end of the scope, for a test that starts the library
/// itself.
class saved_process_settings {
 public:
  saved_process_settings() : saved_(process_settings_now()) {}
  saved_process_settings(const saved_process_settings&) = delete;
  saved_process_settings& operator=(const saved_process_settings&) = delete;
  ~saved_process_settings() { restore_process_settings(saved_); }

 private:
  process_settings saved_;
};

/// The platform library is up until the end of the scope, and then as it was before, together with the signal
/// actions, limits and umask that its start-up sets. A test that shuts it down itself makes one of these first.
class library_up {
 public:
  library_up();
  library_up(const library_up&) = delete;
  library_up& operator=(const library_up&) = delete;
  ~library_up();

 private:
  bool was_up_;
  process_settings before_;
};

/// For a test that changes the process-wide log: the next test finds it with its defaults again.
class log_restored {
 public:
  log_restored() = default;
  log_restored(const log_restored&) = delete;
  log_restored& operator=(const log_restored&) = delete;
  ~log_restored();
};

/// A signal goes to `handler`, installed without SA_RESTART, until the end of the scope, and then to whatever took it
/// before. Fails the test when either change fails; what could not be changed is not put back.
class scoped_signal {
 public:
  scoped_signal(int signo, void (*handler)(int));
  scoped_signal(const scoped_signal&) = delete;
  scoped_signal& operator=(const scoped_signal&) = delete;
  ~scoped_signal();

 private:
  int signo_;
  std::optional<struct sigaction> before_;
};

/// The soft limit of a resource until the end of the scope; the hard limit stays as it is, since a process cannot raise
/// it again. Fails the test when the hard limit is below `soft`.
class scoped_soft_limit {
 public:
  scoped_soft_limit(int resource, rlim_t soft);
  scoped_soft_limit(const scoped_soft_limit&) = delete;
  scoped_soft_limit& operator=(const scoped_soft_limit&) = delete;
  ~scoped_soft_limit();

 private:
  int resource_;
  std::optional<rlimit> before_;
};

/// The file mode creation mask until the end of the scope.
class scoped_umask {
 public:
  explicit scoped_umask(mode_t mask) : before_(umask(mask)) {}
  scoped_umask(const scoped_umask&) = delete;
  scoped_umask& operator=(const scoped_umask&) = delete;
  ~scoped_umask() { umask(before_); }

 private:
  mode_t before_;
};
