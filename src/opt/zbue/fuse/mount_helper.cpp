#include "zbue/fuse/mount_helper.h"

#include <fcntl.h>
#include <fuse/fuse.h>
#include <fuse/fuse_lowlevel.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/basic/verr.h"
#include "libpal/os/panic.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "zbue/fuse/kernel_support.h"
#include "zbue/fuse/mount_point.h"
#include "zbue/fuse/stop_request.h"

namespace {

constexpr int CACHE_TIMEOUT_S = 15;

class argument_list {
 public:
  argument_list() = default;
  argument_list(const argument_list&) = delete;
  argument_list& operator=(const argument_list&) = delete;
  ~argument_list() { fuse_opt_free_args(&args_); }

  void add(const char* argument) { complete_ = complete_ && fuse_opt_add_arg(&args_, argument) == 0; }

  /// Null, and logged, when an argument could not be added.
  fuse_args* get() {
    if (!complete_) PL_LOG(LOG2_ERR, "Failed to set FUSE options.\n");
    return complete_ ? &args_ : nullptr;
  }

 private:
  fuse_args args_{};
  bool complete_ = true;
};

/// Leaves in `list` what the kernel takes no part in, such as umask=: that is for the library. So is allow_root, of
/// which the kernel is told allow_other, and then only the library keeps the other users out.
fuse_chan* mount_channel(const fuse_mount_params& params, argument_list& list) {
  list.add(params.exe_name);
  list.add("-o");
  list.add(params.options);
  fuse_args* const args = list.get();

  fuse_chan* const chan = args != nullptr ? fuse_mount(params.mount_on, args) : nullptr;
  if (chan != nullptr) fcntl(fuse_chan_fd(chan), F_SETFD, FD_CLOEXEC);
  return chan;
}

/// Adds the program's own options to what the mount left in `list`. An option that neither knows fails it.
///
/// The kernel keeps a file's pages from one open to the next only while the time and size that the library asks for
/// at the open are those that it saw before, so that an open after a change, whatever made it, reads what the file
/// holds. Each name of a file has pages of its own, and a write through one changes the time that the other sees.
fuse* new_file_system(fuse_chan* chan, const fuse_operations* ops, const fuse_mount_params& params,
                      argument_list& list) {
  const std::string caching = params.timeouts ? str_format("-ouse_ino,auto_cache,attr_timeout=%d,entry_timeout=%d",
                                                           CACHE_TIMEOUT_S, CACHE_TIMEOUT_S)
                                              : "-ouse_ino,auto_cache,attr_timeout=0";
  list.add(caching.c_str());
  list.add("-obig_writes");
  if (params.debug) list.add("-odebug");

  fuse_args* const args = list.get();
  return args != nullptr ? fuse_new(chan, args, ops, sizeof *ops, nullptr) : nullptr;
}

/// As the library's own loop, it cleans the library's cache of forgotten nodes whenever that is due, which the option
/// remember= relies on, and before the next request even under load. It also ends when a stop is requested,
/// whichever thread the signal came to.
void serve_requests(fuse* file_system) {
  fuse_session* const session = fuse_get_session(file_system);
  fuse_chan* const chan = fuse_session_next_chan(session, nullptr);
  std::vector<char> request(fuse_chan_bufsize(chan));
  pollfd waits[] = {{.fd = fuse_chan_fd(chan), .events = POLLIN}, {.fd = myfuse_stop_fd(), .events = POLLIN}};
  uint64_t next_clean_ms = 0;

  while (!fuse_session_exited(session) && !myfuse_stop_requested()) {
    const uint64_t now_ms = os_mono_ms();
    if (now_ms >= next_clean_ms) next_clean_ms = now_ms + uint64_t{1000} * fuse_clean_cache(file_system);
    if (poll(waits, std::size(waits), static_cast<int>(next_clean_ms - now_ms)) < 0) {
      if (errno == EINTR) continue;
      PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "poll error: ");
      break;
    }
    if (waits[0].revents == 0) continue;

    fuse_buf buffer{.size = request.size(), .flags = {}, .mem = request.data(), .fd = -1, .pos = 0};
    fuse_chan* from = chan;
    const int received = fuse_session_receive_buf(session, &buffer, &from);
    if (received == -EINTR) continue;
    // Nothing more comes once the directory has been unmounted, or the connection aborted.
    if (received <= 0) break;
    fuse_session_process_buf(session, &buffer, from);
  }
  fuse_session_reset(session);
}

/// The FUSE library handles no signal: a stop signal takes the program's own road, whichever thread it comes to.
bool serve(fuse* file_system, const fuse_mount_params& params) {
  if (params.on_mounted && !params.on_mounted()) return false;
  // It ends at once after a stop that came while the mount was being made.
  serve_requests(file_system);
  return true;
}

/// Whether the held directory is no longer where it was checked.
bool was_moved(const fuse_mount_params& params) {
  char now[PL_MAX_PATH];
  const ssize_t length = readlink(params.mount_on, now, sizeof now);
  return length < 0 || std::string_view{now, static_cast<size_t>(length)} != params.mnt_dir;
}

/// Mounts on the held directory, and takes note of the mount at once, so that a stop signal from then on detaches it,
/// whatever the request loop is doing. Null, with the reason in `err`, when there is no mount to serve.
fuse_chan* mount_and_note(const fuse_mount_params& params, argument_list& arguments, verr_info* err) {
  // One that came in between would find nothing to take away.
  const os_stop_signals_held held;
  fuse_chan* const chan =
      myfuse_note_mount_dir(params.mnt_dir, params.mount_on) ? mount_channel(params, arguments) : nullptr;
  if (chan == nullptr) {
    VERR_SET(err, VERR_FAILURE, "fuse_mount [%s] options=[%s] failed", params.mnt_dir, params.options);
    return nullptr;
  }
  // Not in the table where it was checked: unmounted from outside at once, which ends it as any unmount does, or made
  // where the directory was moved to.
  if (myfuse_set_mount_point(fuse_chan_fd(chan)) || !was_moved(params)) return chan;
  if (umount2(params.mount_on, MNT_DETACH) != 0)
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "umount2 [%s] error: ", params.mount_on);
  fuse_chan_destroy(chan);
  VERR_SET(err, VERR_BUSY, "mount dir [%s] was moved while it was mounted on", params.mnt_dir);
  return nullptr;
}

}  // namespace

#ifdef __SANITIZE_ADDRESS__
/// The library frees what fuse_new made for the file system only once the kernel's first request has been served, so
/// a mount that a stop signal gives up before that leaves it to the end of the process.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:fuse_fs_new\n";
}
#endif

int fuse_mount_run(const fuse_operations* ops, const fuse_mount_params& params, verr_info* err) {
  fuse_prepare_kernel();

  argument_list arguments;
  fuse_chan* const myfuse_chan = mount_and_note(params, arguments, err);
  if (myfuse_chan == nullptr) return -1;

  const pl_owner<fuse, fuse_destroy> file_system{new_file_system(myfuse_chan, ops, params, arguments)};
  if (!file_system) VERR_SET(err, VERR_FAILURE, "fuse_new failed");
  const bool served = file_system && serve(file_system.get(), params);

  // However the loop ended: a connection that the kernel aborted leaves a dead mount behind, and a stop that came
  // while the mount was being made a live one. Closing the channel then answers whoever still waits.
  myfuse_remove_mount_point();
  if (!file_system) fuse_chan_destroy(myfuse_chan);
  return served ? 0 : -1;
}
