#include "support/scoped.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "libpal/basic/log.h"
#include "libpal/tframe/app_info.h"
#include "libpal/tframe/pl_init.h"

namespace {

void set_or_unset(const std::string& name, const std::optional<std::string>& value) {
  EXPECT_EQ(value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()), 0) << name;
}

std::optional<std::string> value_of(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>{value} : std::nullopt;
}

}  // namespace

extern char** environ;

environment_map environment_now() {
  environment_map variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text{*entry};
    const size_t equals = text.find('=');
    variables.emplace(text.substr(0, equals), equals == text.npos ? "" : text.substr(equals + 1));
  }
  return variables;
}

std::vector<std::string> restore_environment(const environment_map& wanted) {
  std::vector<std::string> changed;
  for (const auto& [name, value] : environment_now()) {
    const auto was = wanted.find(name);
    if (was != wanted.end() && was->second == value) continue;
    changed.push_back(name + '=' + value);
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
  tz_.reset();
  tzset();
}

scoped_cwd::scoped_cwd(const std::string& dir) {
  std::error_code error;
  before_ = std::filesystem::current_path(error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(chdir(dir.c_str()), 0) << dir << ": " << std::strerror(errno);
}

scoped_cwd::~scoped_cwd() { EXPECT_EQ(chdir(before_.c_str()), 0) << before_ << ": " << std::strerror(errno); }

library_up::library_up() : was_up_(g_app.pl_ready) { EXPECT_EQ(pl_init(), 0); }

library_up::~library_up() {
  if (was_up_) return;
  EXPECT_EQ(pl_exit(), 0);
  // Before any start-up, the log and the thread names work, and a shut-down ends them: they come back as they were.
  log2_reopen();
}

log_restored::~log_restored() {
  log2_exit(nullptr);
  log2_reopen();
}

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
