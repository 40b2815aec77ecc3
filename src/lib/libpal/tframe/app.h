// The application framework: it turns the records that main fills into a running program. Main thread only.
#pragma once

#include "libpal/tframe/app_info.h"
#include "libpal/tframe/os_opt.h"

/// Every text comes from os_malloc and is freed by app_exit.
struct app_opt {
  struct os_opt* os_opt;  ///< Not owned.
  char* conf_file;
  char* log_level;
  char* log_file;
  char* log_syslog_url;
  bool daemon;
  bool quiet;      ///< No banner on standard output.
  bool conf_dump;  ///< One-shot mode: print the configuration.
  bool need_root;  ///< Warn when the effective user is not root.
  bool log_cmdline;
  bool log_banner;
  bool chdir_exe;   ///< Work in the executable's directory.
  char* shell_cmd;  ///< One-shot mode: run these shell commands.
  bool shell_stdio;
  int debug_server_port;
  char* debug_server_addr;
  int http_server_port;
  char* panic_dump_dir;
};

extern app_opt g_app_opt;

/// Starts the library and the application, and parses the command line. It does not return from a one-shot mode.
void app_opt_init(int argc, char** argv);

/// Applies what the command line and the configuration ask for. Answers 0, unless a one-shot mode ends the process.
int app_opt_set();

/// Prints and logs the banner, as far as g_app_opt asks for it.
void app_baner();

/// Undoes app_opt_init. A second call does nothing.
void app_exit();
