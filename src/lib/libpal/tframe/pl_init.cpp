#include "libpal/tframe/pl_init.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>

#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/env/environment.h"
#include "libpal/env/executable.h"
#include "libpal/memory/mem_facts.h"
#include "libpal/network/socket.h"
#include "libpal/os/adapter.h"
#include "libpal/os/fd_table.h"
#include "libpal/os/file.h"
#include "libpal/os/mutex.h"
#include "libpal/os/panic.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libpal/tframe/app_info.h"
#include "libpal/utils/random.h"
#include "libpal/vfile/vfile.h"

namespace {

bool library_up = false;

int64_t now_seconds() {
  os_timespec now{};
  os_time_now(&now);
  return now.sec;
}

void seed_generators() {
  const int64_t now = now_seconds();
  std::srand(static_cast<unsigned>(now));
  pl_srand32(now);
}

void read_domain_name() {
  char name[sizeof g_app.domain_name] = "";
  const bool named = getdomainname(name, sizeof name - 1) == 0 && name[0] != '\0' && sv_of(name) != "(none)";
  str_safecopy(g_app.domain_name, sizeof g_app.domain_name, named ? name : "none");
}

void read_host_facts() {
  g_app.os_name = PL_OS_NAME;
  g_app.arch_name = PL_ARCH.name;
  g_app.os_id = PL_OS_ID;
  g_app.arch_id = PL_ARCH.id;
  g_app.host_mac = os_get_first_mac();
  read_domain_name();

  const uint64_t uptime_ms = os_uptime_ms();
  g_app.start_time = now_seconds();
  g_app.boot_time = uptime_ms != 0 ? g_app.start_time - uptime_ms / 1000 : 0;
  g_app.start_ms = os_mono_ms();
}

bool set_both_limits(int resource, rlim_t value) {
  const rlimit limit{.rlim_cur = value, .rlim_max = value};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

int pl_init() {
  PL_LOG(LOG2_VERB, "==>");
  if (std::exchange(library_up, true)) return 0;

  // After a shut-down, the log and the thread names start again as they do in a new process.
  log2_reopen();
  os_thread_name_init();
  pl_apply_env_log_level();
  os_init_limits();
  seed_generators();
  os_global_mutex_init();
  os_panic_init();
  os_socket_init_env();
  mem_init();
  pl_std_init();
  zbfile_init();
  read_host_facts();
  g_app.pl_ready = true;
  return 0;
}

int pl_exit() {
  if (!std::exchange(library_up, false)) return 0;

  os_global_mutex_exit();
  os_thread_name_exit();
  // The log writes through the file layer, so it must be shut before that goes.
  log2_exit(nullptr);
  zbfile_exit();
  pl_std_exit();
  os_file_prober_exit();
  g_app.pl_ready = false;
  return 0;
}

void pl_exit_process(int code) {
  pl_exit();
  std::exit(code);
}

void pl_apply_env_log_level() {
  if (const char* const level = os_getenv("ZB_LOG_LEVEL")) log2_set_level_name(nullptr, level);
}

char* pl_conf_path(char* path, const char* name) {
  char dir[PL_MAX_PATH] = "";
  os_exe_get_dir(dir, sizeof dir);
  // With its '/', the name is found only when it is a directory.
  const bool has_conf_dir = os_access(str_format("%s/conf/", dir).c_str(), F_OK) == 0;
  str_sprintf_s(path, PL_MAX_PATH, "%s%s/%s", dir, has_conf_dir ? "/conf" : "", name);
  return path;
}

int os_ulimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "getrlimit [%d] error:", resource);
    return -1;
  }
  if (set_both_limits(resource, RLIM_INFINITY)) return 0;

  PL_LOG(LOG2_VERB, "rlim.rlim_max=%" PRId64 "\n", static_cast<int64_t>(limit.rlim_max));
  if (set_both_limits(resource, limit.rlim_max)) return 0;
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "setrlimit [%d] error:", resource);
  return -1;
}

int os_init_limits() {
  for (const int resource : {RLIMIT_NOFILE, RLIMIT_FSIZE, RLIMIT_LOCKS}) os_ulimit(resource);
  os_umask(S_IWGRP | S_IWOTH);
  return 0;
}
