#include "libpal/tframe/app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libpal/basic/assert.h"
#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/env/environment.h"
#include "libpal/env/executable.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/guarded_name.h"
#include "libpal/os/panic.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/privileges.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/cmdline.h"
#include "libpal/string/path.h"
#include "libpal/string/view.h"
#include "libpal/tframe/pl_init.h"

constinit app_opt g_app_opt{};

namespace {

constexpr int EXIT_REFUSED_CONFIGURATION = 255;

void replace_option(char*& option, const char* text) { os_free(std::exchange(option, os_strdup(text))); }

void place_beside_executable(char*& option, const char* name) {
  char path[PL_MAX_PATH] = "";
  os_exe_get_dir(path, sizeof path);
  replace_option(option, path_append(path, name));
}

const char* default_conf_name() {
  PL_ASSERT(g_app.app_conf_file != nullptr, "g_app.app_conf_file!=NULL");
  return g_app.app_conf_file;
}

void enter_executable_dir() {
  char dir[PL_MAX_PATH] = "";
  os_exe_get_dir(dir, sizeof dir);
  if (os_chdir(dir) != 0) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_chdir(%s) error: ", dir);
}

/// Whether the configuration file may be believed, as far as it is there. One that another user could have written is
/// passed over with a line that says why; when the command line named it, the process ends.
bool believe_configuration(bool named) {
  std::string why;
  const unique_fd believed{os_open_believed(g_app_opt.conf_file, &why)};
  if (why.empty()) return true;
  PL_LOG(named ? LOG2_ERR : LOG2_WARN, "%s\n", why.c_str());
  if (named) std::exit(EXIT_REFUSED_CONFIGURATION);
  return false;
}

void app_init_env() {
  PL_LOG(LOG2_VERB, "==>");
  if (g_app_opt.chdir_exe) enter_executable_dir();

  log2_ioctl(nullptr, LOG2_IOCTL_LEVEL_STR, "info");
  log2_ioctl(nullptr, LOG2_IOCTL_FLAGS_STR, "time|tid|func");
  const bool named = g_app_opt.conf_file != nullptr;
  if (!named) place_beside_executable(g_app_opt.conf_file, default_conf_name());
  if (believe_configuration(named)) {
    log2_init_file(g_app_opt.conf_file, nullptr);
  } else {
    // The next place to look is the working directory, as for a file that is missing.
    replace_option(g_app_opt.conf_file, default_conf_name());
  }
  pl_apply_env_log_level();
  PL_LOG(LOG2_VERB, "<==");
}

void apply_log_options() {
  if (g_app_opt.log_file != nullptr) {
    log2_ioctl(nullptr, LOG2_IOCTL_FILE, g_app_opt.log_file);
    log2_ioctl(nullptr, LOG2_IOCTL_FILE_ON, 1);
  }
  if (g_app_opt.log_level != nullptr) log2_set_level_name(nullptr, g_app_opt.log_level);
}

void load_configuration() {
  if (os_access(g_app_opt.conf_file, F_OK) != 0 && g_app.app_conf_file != nullptr) {
    PL_LOG(LOG2_VERB, "Load default %s\n", g_app.app_conf_file);
    replace_option(g_app_opt.conf_file, g_app.app_conf_file);
  }
  if (g_app.conf_load_proc != nullptr) g_app.conf_load_proc(g_app_opt.conf_file);
  if (g_app_opt.os_opt != nullptr) os_opt_apply(g_app_opt.os_opt);
}

[[noreturn]] void run_conf_dump() {
  if (g_app.conf_dump_proc == nullptr) {
    PL_LOG(LOG2_ERR, "g_app.conf_dump_proc = NULL!\n");
  } else if (const os_text text{g_app.conf_dump_proc()}) {
    std::printf("%s", text.get());
  }
  std::exit(EXIT_SUCCESS);
}

[[noreturn]] void run_shell_command() {
  if (!PL_VERIFY(g_app.shell_connet_cmd != nullptr, "g_app.shell_connet_cmd!=NULL")) std::exit(EXIT_FAILURE);
  if (os_getenv_int("ZB_SH_DBG") == 0) log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 0);
  g_app.shell_connet_cmd(g_app_opt.debug_server_addr, g_app_opt.debug_server_port, g_app_opt.shell_cmd);
  std::exit(EXIT_SUCCESS);
}

void prepare_normal_run() {
  if (g_app.pre_init_proc != nullptr) g_app.pre_init_proc();
  if (g_app.init_proc != nullptr && g_app.init_proc() < 0) std::exit(EXIT_FAILURE);
  if (g_app_opt.need_root && !os_is_root()) {
    PL_LOG(LOG2_WARN, "%s privileges are required to run the program\n", "root");
  }

  // Only a leading '/' will do for the kernel, which takes a pattern that starts with '|' for a program to run.
  char*& dump_dir = g_app_opt.panic_dump_dir;
  if (!sv_of(dump_dir).empty() && dump_dir[0] != '/') place_beside_executable(dump_dir, dump_dir);
  os_painc_set_dump_dir(dump_dir, g_app.app_name);
}

}  // namespace

void app_opt_init(int argc, char** argv) {
  PL_LOG(LOG2_VERB, "==>");
  pl_init();
  os_thread_name_set("main");
  os_setenv("proc_start_time", os_time_now_str(OS_TIME_COMPACT), true);
  os_setenv_fmt("pid", "%u", static_cast<unsigned>(os_getpid()));
  if (g_app.lib_init_proc != nullptr) g_app.lib_init_proc();
  if (argv != nullptr) str_join_args(argc, argv, g_app.cmdline, sizeof g_app.cmdline);
  if (g_app.opt_get_proc != nullptr) {
    g_app.opt_get_proc(argc, argv);
    app_opt_set();
  }
  PL_LOG(LOG2_VERB, "<==");
}

int app_opt_set() {
  PL_LOG(LOG2_VERB, "==>");
  PL_ASSERT(g_app.app_name != nullptr, "g_app.app_name!=NULL");
  PL_ASSERT(g_app.app_desc != nullptr, "g_app.app_desc!=NULL");
  PL_ASSERT(g_app.app_ver != nullptr, "g_app.app_ver!=NULL");
  PL_ASSERT(g_app.app_ver_date != nullptr, "g_app.app_ver_date!=NULL");

  app_init_env();
  apply_log_options();
  load_configuration();
  app_baner();

  if (g_app_opt.conf_dump) run_conf_dump();
  if (g_app_opt.shell_cmd != nullptr) run_shell_command();
  prepare_normal_run();
  return 0;
}

void app_baner() {
  char banner[256];
  str_sprintf_s2(banner, sizeof banner, "%s-%s-%s v%s (%s) - %s", g_app.app_name, g_app.os_name, g_app.arch_name,
                 g_app.app_ver, g_app.app_ver_date, g_app.app_desc);
  if (g_app_opt.log_banner) PL_LOG(LOG2_DBG, "%s\n", banner);
  if (g_app_opt.quiet) return;

  std::printf("%s\n", banner);
  if (g_app.app_notice != nullptr) std::printf("%s\n", g_app.app_notice);
  // A stop signal ends the process without flushing.
  std::fflush(stdout);
}

void app_exit() {
  if (const auto exit_hook = std::exchange(g_app.lib_exit_proc, nullptr)) exit_hook();

  for (char* const text : {g_app_opt.conf_file, g_app_opt.log_level, g_app_opt.log_file, g_app_opt.log_syslog_url,
                           g_app_opt.shell_cmd, g_app_opt.debug_server_addr, g_app_opt.panic_dump_dir}) {
    os_free(text);
  }
  g_app_opt = {};
  os_thread_name_del();
  pl_exit();
}
