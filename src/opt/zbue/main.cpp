// zbue mounts a URL as a directory.
#include <cstdlib>

#include "libpal/os/panic.h"
#include "libpal/os/privileges.h"
#include "libpal/tframe/app.h"
#include "zbue/app.h"
#include "zbue/options.h"
#include "zbue/shell_commands.h"

namespace {

os_opt option_table[] = {
    {.key = "http_server_port", .target = &g_app_opt.http_server_port, .type = OS_OPT_INT},
    {.key = "debug_server_port", .target = &g_app_opt.debug_server_port, .type = OS_OPT_INT},
    {},
};

void describe_application() {
  g_app.app_name = "zbue";
  g_app.app_ver = "1.7.6.2";
  g_app.app_ver_num = 0x01070602;
  g_app.app_ver_date = "2025-7-22";
  g_app.app_desc = "zbp/zbps fuse";
  g_app.app_notice = "Mounts a remote service, an FTP server, an archive or a directory.";
  g_app.app_conf_file = "zbue.ini";

  g_app.opt_get_proc = app_opt_get;
  g_app.conf_load_proc = app_conf_file_init;
  g_app.conf_dump_proc = app_conf_dump_text;
  g_app.user_stop_proc = app_sig_stop_handler;
  g_app.lib_init_proc = app_init_hook;
  g_app.lib_exit_proc = app_lib_exit;
  g_app.shell_connet_cmd = app_shell_run_commands;

  g_app_opt.os_opt = option_table;
  g_app_opt.need_root = true;
  g_app_opt.log_cmdline = true;
}

}  // namespace

int main(int argc, char** argv) {
  describe_application();
  // Before the framework runs, since the commands of -e may mount from inside it.
  os_panic_set_callback(painc_callback_handler);
  app_opt_init(argc, argv);

  const int result = os_is_root() ? app_start_server() : EXIT_FAILURE;
  app_exit();
  return result;
}
