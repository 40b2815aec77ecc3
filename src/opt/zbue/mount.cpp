#include "zbue/mount.h"

#include <atomic>
#include <string_view>
#include <vector>

#include "libnet/conn.h"
#include "libpal/basic/log.h"
#include "libpal/os/daemon.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/bounded.h"
#include "libpal/string/fields.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libvfs/vfs.h"
#include "libzbcli/client_conf.h"
#include "libzbcli/session.h"
#include "zbue/fuse/mount_helper.h"
#include "zbue/fuse/stop_request.h"
#include "zbue/heartbeat.h"
#include "zbue/mount_dir.h"

namespace {

std::atomic<bool> bytes_lost;

/// The mount's own keys in a URL.
struct mount_keys {
  explicit mount_keys(const char* url)
      : daemon(url_get_query_int(url, "run_daemon", 0) != 0), debug(url_get_query_int(url, "debug", 0)) {
    url_get_query_val(url, "fuse_mount_point", "", dir, sizeof dir);
    url_get_query_val(url, "options", "", options, sizeof options);
  }

  char dir[PL_MAX_PATH];
  char options[PL_MAX_URL];
  bool daemon;
  uint32_t debug;
};

/// Fills `url`, of PL_MAX_URL bytes, with what a user's target stands for.
bool resolve_target(const char* target, char* url, verr_info* err) {
  if (url_conf_2_real(target, url, err) < 0) {
    VERR_SET(err, VERR_FAILURE, "url_conf_2_real [%s] failed", url_masked(target).c_str());
    return false;
  }
  if (mount_keys{url}.dir[0] == '\0') {
    VERR_SET(err, VERR_BAD_ARGUMENT, "need mount dir");
    return false;
  }
  // Such a URL is an address in this process.
  if (sv_iequals(parsed_url{url}.protocol, "mem")) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "unsupported scheme [mem]");
    return false;
  }
  conf_url_timeouts(url);
  return true;
}

/// A stop signal cancels the connecting and the login, which would otherwise go on until their time-outs. Once the
/// volume is there, `user` points to it, and a stop forbids only the retries that can no longer store a byte.
bool stop_requested(void* user, int /*timeout_ms*/) {
  vfs_handle* const vol = *static_cast<vfs_handle**>(user);
  return myfuse_stop_requested() && (vol == nullptr || !vfs_holds_unsaved_bytes(vol));
}

/// Names the files of which some bytes were lost.
std::string lost_text(const std::vector<std::string>& paths) {
  std::string text = "what was written to";
  for (const std::string& path : paths) text.append(" [").append(path).append("]");
  return text + " is not stored";
}

bool mount_and_serve(const char* target, verr_info* err) {
  char url[PL_MAX_URL];
  if (!resolve_target(target, url, err)) return false;

  const mount_keys keys{url};
  // Before the volume, so that a directory that cannot be mounted on costs no connection.
  const mount_dir dir = mount_dir_prepare(keys.dir, url, err);
  if (dir.path.empty()) return false;
  PL_LOG(LOG2_DBG, "url=%s opts=%s mdir=%s\n", url_masked(url).c_str(), keys.options, dir.path.c_str());
  // Until the volume has been let go, a stop signal ends the mount in order, whatever step it has reached.
  const myfuse_stop_window stopping;
  vfs_handle* mounted = nullptr;
  net_cancel cancel{.callback = stop_requested, .user = &mounted};
  const vfs_volume_ptr vol{vfs_mount2(url, &cancel, err)};
  mounted = vol.get();
  if (myfuse_stop_requested()) {
    PL_LOG(LOG2_INFO, "stopped before the mount was in place\n");
    return true;
  }
  if (!vol) return false;

  const bool served = myfuse_serve(vol.get(), url, dir, err);
  // Once a stop signal has ended the loop, or the kernel was told to end it, files may still be open.
  if (const std::vector<std::string> lost = vfs_close_files(vol.get()); !lost.empty()) {
    bytes_lost = true;
    VERR_SET(err, VERR_FILE_WRITE, "%s", lost_text(lost).c_str());
    return false;
  }
  return served;
}

bool is_read_only(vfs_handle* vol) {
  int read_only = 0;
  return vfs_get_readonly(vol, &read_only) < 0 || read_only != 0;
}

/// Runs once the mount is in place: before that, a daemon's parent has nothing to report, and the heartbeat nothing to
/// unmount.
bool start_serving(const char* url, bool daemon, verr_info* err) {
  // A stop that came while the mount was being made: the mount ends before it serves, and a daemon's parent, whose
  // status tells whether the daemon is ready, says that it is not.
  if (myfuse_stop_requested()) {
    if (daemon) VERR_SET(err, VERR_FAILURE, "%s", OS_DAEMON_STOPPED);
    return !daemon;
  }
  if (daemon && os_daemonize_awaited(err, myfuse_stop_fd()) < 0) return false;
  heartbeat_start(url, myfuse_vol);
  os_daemon_report_ready();
  return true;
}

}  // namespace

int myfuse_mount(const char* target, char* error) {
  PL_LOG(LOG2_DBG, "==>\n");
  verr_info err{};
  const bool served = mount_and_serve(target, &err);
  str_safecopy2(error, MYFUSE_ERROR_SIZE, served ? "" : verr_info_msg(&err));
  return served ? 0 : -1;
}

bool myfuse_serve(vfs_handle* vol, const char* url, const mount_dir& dir, verr_info* err) {
  const mount_keys keys{url};
  vfs_set_mnt_dir(vol, dir.path.c_str());

  const std::string options = myfuse_mount_options(keys.options, is_read_only(vol));
  PL_LOG(LOG2_DBG, "opts.options=%s\n", options.c_str());

  // The modes in the kernel's requests have passed the user's own mask already.
  const mode_t old_mask = os_umask(0);
  myfuse_vol = vol;
  myfuse_debug = keys.debug;
  const scope_exit end_mount{[old_mask] {
    heartbeat_exit();
    myfuse_vol = nullptr;
    os_umask(old_mask);
  }};

  const std::string held_name = dir.held_name();
  const fuse_mount_params params{
      .exe_name = "zbue",
      .mnt_dir = dir.path.c_str(),
      .mount_on = held_name.c_str(),
      .options = options.c_str(),
      .on_mounted = [&] { return start_serving(url, keys.daemon, err); },
  };
  const bool served = fuse_mount_run(&myfuse_ops, params, err) == 0;
  // The heartbeat unmounts a volume that it finds lost, which ends the loop as any unmount does; a stop that comes
  // later does not make that a success.
  return served && !heartbeat_found_loss(err);
}

std::string myfuse_mount_options(const char* wanted, bool volume_read_only) {
  std::vector<std::string_view> items = sv_tokens(wanted, ",");
  const bool wants_to_write = str_list_has(wanted, ",", "rw");

  if (wants_to_write && !volume_read_only) {
    std::erase(items, "rw");
  } else {
    if (wants_to_write) PL_LOG(LOG2_WARN, "VFS read-only Forced to read-only mount\n");
    // Of "rw" and "ro", the later one wins.
    std::erase(items, "ro");
    items.emplace_back("ro");
  }

  std::string options;
  for (const std::string_view item : items) options.append(options.empty() ? "" : ",").append(item);
  return options;
}

bool myfuse_bytes_lost() { return bytes_lost; }

int myfuse_unmount() {
  PL_LOG(LOG2_DBG, "==>\n");
  myfuse_remove_mount_point();
  return 0;
}
