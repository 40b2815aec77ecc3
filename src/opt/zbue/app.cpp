#include "zbue/app.h"

#include <unistd.h>

#include <cstdlib>

#include "libconf/conf.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/thread.h"
#include "libpal/tframe/app.h"
#include "libpal/tframe/pl_init.h"
#include "libsh/libsh.h"
#include "libsh/loop.h"
#include "libvfs/vfs.h"
#include "libzbcli/client_conf.h"
#include "zbue/fuse/stop_request.h"
#include "zbue/mount.h"
#include "zbue/options.h"
#include "zbue/shell_commands.h"

int app_start_server() {
  PL_LOG(LOG2_VERB, "==>\n");
  if (app_mount_rec.url[0] == '\0') {
    libsh_stdio_loop();
    PL_LOG(LOG2_VERB, "<==\n");
    return myfuse_bytes_lost() ? -1 : 0;
  }

  char error[MYFUSE_ERROR_SIZE];
  if (myfuse_mount(app_mount_rec.url, error) < 0) {
    PL_LOG(LOG2_ERR, "error=%s\n", error);
    return -1;
  }
  return 0;
}

int app_stop_server() {
  PL_LOG(LOG2_DBG, "==>\n");
  g_app.stop_flag = true;
  return 0;
}

int app_conf_file_init(const char* ini_path) {
  const conf_handle_ptr conf{conf_load(ini_path)};
  if (!conf) {
    PL_LOG(LOG2_DBG, "load [%s] failed\n", ini_path);
    return -1;
  }
  os_free(g_app_opt.panic_dump_dir);
  g_app_opt.panic_dump_dir = os_strdup(conf_get_path(conf.get(), "debug:panic_dump_dir", ""));
  return 0;
}

char* app_conf_dump_text() {
  const char* const dir = g_app_opt.panic_dump_dir;
  char* text = nullptr;
  os_asprintf(&text, "panic_dump_dir=%s\n", dir != nullptr ? dir : "");
  return text;
}

void app_init_hook() {
  conf_find_dir();
  const libsh_params params{.prompt = ">"};
  libsh_init(&params);
  app_shell_register();
}

void app_lib_exit() {
  libvfs_exit();
  libsh_exit();
  PL_LOG(LOG2_DBG, "<==\n");
  os_thread_name_del();
  log2_exit(nullptr);
  pl_exit();
}

void app_sig_stop_handler(int /*signo*/) {
  PL_LOG(LOG2_DBG, "stop_server ==>\n");
  // Off the namespace at once, even while the request loop waits inside a request for a server that does not answer:
  // whatever ends the process from now on leaves no mount behind.
  myfuse_unmount();
  app_stop_server();
  // Bytes that write() has taken may still wait in a buffer: the mount ends in order, stores them, and tells whether
  // it could.
  if (myfuse_request_stop()) return;
  // The interrupted code may hold any lock, so no exit handler may run.
  _exit(myfuse_bytes_lost() ? APP_EXIT_FAILED : EXIT_SUCCESS);
}

void painc_callback_handler() {
  PL_LOG(LOG2_DBG, "==>\n");
  myfuse_unmount();
}
