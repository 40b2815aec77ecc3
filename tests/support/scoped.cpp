/*
 * Reads state that belongs to the whole process, changes it for a scope and puts it back:
 * environment, time zone, working directory, signal actions, limits, umask, orphan adoption and
 * the platform library. Most guards keep the earlier state from construction and write it back in
 * the destructor, so guards over the same state must end in reverse order. The environment and the
 * process settings can also be taken as snapshots, whose restore functions list what differed.
 * Most failing system calls become test failures, not exceptions.
 */
#include "support/scoped.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/tframe/app_info.h"
#include "libpal/tframe/pl_init.h"

namespace {

// An empty string sets the variable to an empty value; only nullopt removes it.
void set_or_unset(const std::string& name, const std::optional<std::string>& value) {
  EXPECT_EQ(value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()), 0) << name;
}

// The text is copied, because a later setenv or unsetenv may invalidate the pointer that getenv
// returned.
std::optional<std::string> value_of(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>{value} : std::nullopt;
}

// The mask is read only by setting another, so it is put back at once.
mode_t mask_now() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// sigset_t is opaque, so the sets are compared through sigismember. Counting starts at 1, as 0 is
// no signal.
bool same_signal_mask(const sigset_t& a, const sigset_t& b) {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (sigismember(&a, signo) != sigismember(&b, signo)) return false;
  }
  return true;
}

// The flags and the mask matter only to a handler that runs.
bool same_action(const struct sigaction& a, const struct sigaction& b) {
  // On Linux sa_handler and sa_sigaction share storage, so this also tells apart handlers
  // installed with SA_SIGINFO.
  if (a.sa_handler != b.sa_handler) return false;
  if (a.sa_handler == SIG_DFL || a.sa_handler == SIG_IGN) return true;
  return a.sa_flags == b.sa_flags && same_signal_mask(a.sa_mask, b.sa_mask);
}

std::string limit_text(rlim_t limit) { return limit == RLIM_INFINITY ? "unlimited" : std::to_string(limit); }

std::string limits_text(const rlimit& limits) {
  return "soft " + limit_text(limits.rlim_cur) + ", hard " + limit_text(limits.rlim_max);
}

void restore_limits(int resource, const char* name, const rlimit& wanted, std::vector<std::string>& changed) {
  rlimit now{};
  EXPECT_EQ(getrlimit(resource, &now), 0) << name << ": " << std::strerror(errno);
  if (now.rlim_cur == wanted.rlim_cur && now.rlim_max == wanted.rlim_max) return;
  changed.push_back("the limits of " + std::string{name} + " at " + limits_text(now) + " rather than " +
                    limits_text(wanted));
  EXPECT_EQ(setrlimit(resource, &wanted), 0) << name << ": " << std::strerror(errno);
}

}  // namespace

extern char** environ;

environment_map environment_now() {
  environment_map variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text{*entry};
    const size_t equals = text.find('=');
    // Only the first '=' separates, so "A=b=c" gives the name "A" and the value "b=c". An entry
    // without one becomes a name with an empty value.
    variables.emplace(text.substr(0, equals), equals == text.npos ? "" : text.substr(equals + 1));
  }
  return variables;
}

std::vector<std::string> restore_environment(const environment_map& wanted) {
  std::vector<std::string> changed;
  // The loop walks a copy, so unsetting variables inside it does not disturb the iteration.
  for (const auto& [name, value] : environment_now()) {
    const auto was = wanted.find(name);
    if (was != wanted.end() && was->second == value) continue;
    changed.push_back(name + '=' + value);
    // Only surplus variables are removed here. A changed one is already listed and gets its old
    // value in the second loop, which lists a name only when the variable is missing.
    if (was == wanted.end()) set_or_unset(name, std::nullopt);
  }
  for (const auto& [name, value] : wanted) {
    const char* const now = std::getenv(name.c_str());
    if (now != nullptr && now == value) continue;
    if (now == nullptr) changed.push_back(name);
    set_or_unset(name, value);
  }
  return changed;
}

scoped_env::scoped_env(const char* name, const char* value) : name_(name), before_(value_of(name)) {
  set_or_unset(name_, value != nullptr ? std::optional<std::string>{value} : std::nullopt);
}

scoped_env::~scoped_env() { set_or_unset(name_, before_); }

// The C library reads the variable again only when asked to.
scoped_time_zone::scoped_time_zone(const char* zone) : tz_(std::in_place, "TZ", zone) { tzset(); }

scoped_time_zone::~scoped_time_zone() {
  // The member would otherwise be destroyed after this body, and tzset would still read the
  // temporary zone.
  tz_.reset();
  tzset();
}

scoped_cwd::scoped_cwd(const std::string& dir) {
  std::error_code error;
  // The path is absolute, so the way back does not depend on where the test has moved meanwhile.
  before_ = std::filesystem::current_path(error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(chdir(dir.c_str()), 0) << dir << ": " << std::strerror(errno);
}

scoped_cwd::~scoped_cwd() { EXPECT_EQ(chdir(before_.c_str()), 0) << before_ << ": " << std::strerror(errno); }

process_settings process_settings_now() {
  process_settings settings;
  // The signal number is the index, so slot 0 stays empty.
  settings.actions.resize(NSIG);
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction action {};
    if (sigaction(signo, nullptr, &action) == 0) settings.actions[signo] = action;
  }
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &settings.open_files), 0) << std::strerror(errno);
  EXPECT_EQ(getrlimit(RLIMIT_CORE, &settings.core_files), 0) << std::strerror(errno);
  settings.mask = mask_now();
  if (int subreaper = 0; prctl(PR_GET_CHILD_SUBREAPER, &subreaper) == 0) settings.subreaper = subreaper;
  return settings;
}

std::vector<std::string> restore_process_settings(const process_settings& wanted) {
  std::vector<std::string> changed;
  // With no recorded actions the signed size is 0 and the loop does not run.
  for (int signo = 1; signo < std::ssize(wanted.actions); ++signo) {
    const std::optional<struct sigaction>& was = wanted.actions[signo];
    struct sigaction now {};
    // Signals whose action could not be read, then or now, are passed over, as are those that
    // still act the same.
    if (!was || sigaction(signo, nullptr, &now) != 0 || same_action(now, *was)) continue;
    changed.push_back(str_format("signal %d (%s) with another action", signo, strsignal(signo)));
    EXPECT_EQ(sigaction(signo, &*was, nullptr), 0) << signo << ": " << std::strerror(errno);
  }
  restore_limits(RLIMIT_NOFILE, "open files", wanted.open_files, changed);
  restore_limits(RLIMIT_CORE, "core files", wanted.core_files, changed);
  if (const mode_t mask = mask_now(); mask != wanted.mask) {
    changed.push_back(str_format("the umask at %03o rather than %03o", unsigned{mask}, unsigned{wanted.mask}));
    umask(wanted.mask);
  }
  // Adoption is compared only if it could be read both at the snapshot and now.
  if (int subreaper = 0;
      wanted.subreaper && prctl(PR_GET_CHILD_SUBREAPER, &subreaper) == 0 && subreaper != *wanted.subreaper) {
    changed.push_back(subreaper != 0 ? "the process adopting orphans" : "the process no longer adopting orphans");
    EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, *wanted.subreaper), 0) << std::strerror(errno);
  }
  return changed;
}

// The settings are recorded before pl_init runs, so that what start-up changes can be undone.
library_up::library_up() : was_up_(g_app.pl_ready), before_(process_settings_now()) { EXPECT_EQ(pl_init(), 0); }

library_up::~library_up() {
  // A library that was already up stays up, and its settings are left alone.
  if (was_up_) return;
  EXPECT_EQ(pl_exit(), 0);
  // Before any start-up, the log and the thread names work, and a shut-down ends them: they come back as they were.
  log2_reopen();
  restore_process_settings(before_);
}

log_restored::~log_restored() {
  log2_exit(nullptr);
  log2_reopen();
}

// The zeroed action has no flags and an empty mask. One sigaction call installs it and fetches the
// old action; if that fails, before_ stays empty and the destructor does nothing.
scoped_signal::scoped_signal(int signo, void (*handler)(int)) : signo_(signo) {
  struct sigaction action {};
  action.sa_handler = handler;
  struct sigaction was {};
  if (sigaction(signo, &action, &was) == 0) {
    before_ = was;
  } else {
    ADD_FAILURE() << signo << ": " << std::strerror(errno);
  }
}

scoped_signal::~scoped_signal() {
  if (before_) {
    EXPECT_EQ(sigaction(signo_, &*before_, nullptr), 0) << signo_;
  }
}

scoped_soft_limit::scoped_soft_limit(int resource, rlim_t soft) : resource_(resource) {
  rlimit was{};
  if (getrlimit(resource, &was) != 0) {
    ADD_FAILURE() << resource << ": " << std::strerror(errno);
    return;
  }
  // Copying the old pair keeps the hard limit: from soft 1024 and hard 4096, a request for 64 sets
  // 64 and 4096. A soft limit above the hard one makes setrlimit fail, and before_ stays empty.
  rlimit wanted = was;
  wanted.rlim_cur = soft;
  if (setrlimit(resource, &wanted) == 0) {
    before_ = was;
  } else {
    ADD_FAILURE() << resource << " to " << soft << ": " << std::strerror(errno);
  }
}

scoped_soft_limit::~scoped_soft_limit() {
  if (before_) {
    EXPECT_EQ(setrlimit(resource_, &*before_), 0) << resource_;
  }
}
