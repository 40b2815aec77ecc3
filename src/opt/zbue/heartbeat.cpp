#include "zbue/heartbeat.h"

#include <atomic>
#include <utility>

#include "libpal/basic/log.h"
#include "libpal/os/mutex.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/url.h"
#include "libvfs/path_commands.h"
#include "zbue/fuse/mount_point.h"
#include "zbue/fuse/stop_request.h"

namespace {

constexpr int ROUND_MS = 5000;
constexpr int EXIT_WAIT_MS = 2000;

// Both are set while a thread runs, and only by the thread that mounts.
os_thread* heartbeat_thread = nullptr;
pcond* heartbeat_stop = nullptr;

/// Why the thread found the volume lost, written before `volume_lost` is set.
verr_info loss{};
std::atomic<bool> volume_lost;

int check_heartbeat_thread(void* vol) {
  PL_LOG(LOG2_DBG, "==>\n");
  do {
    if (heartbeat_volume_is_lost(static_cast<vfs_handle*>(vol), os_mono_ms, &loss)) {
      PL_LOG(LOG2_ERR, "the volume is lost: %s\n", verr_info_msg(&loss));
      // Whichever came first ends the mount: a stop gives up what it waits for, which looks like a loss.
      volume_lost = !myfuse_stop_requested();
      myfuse_remove_mount_point();
      break;
    }
  } while (pcond_wait(heartbeat_stop, ROUND_MS) == OS_WAIT_TIMED_OUT);
  PL_LOG(LOG2_DBG, "<==\n");
  return 0;
}

}  // namespace

bool heartbeat_start(const char* url, vfs_handle* vol) {
  if (url_get_type(url) == URL_TYPE_FILE) return false;

  volume_lost = false;
  heartbeat_stop = pcond_init();
  if (heartbeat_stop == nullptr) return false;
  heartbeat_thread = os_thread_init("check", check_heartbeat_thread, vol, 0);
  if (heartbeat_thread == nullptr) pcond_exit(std::exchange(heartbeat_stop, nullptr));
  return heartbeat_thread != nullptr;
}

int heartbeat_exit() {
  if (heartbeat_thread == nullptr) return 0;

  pcond_signal(heartbeat_stop);
  if (const int waited = os_thread_wait(heartbeat_thread, EXIT_WAIT_MS, nullptr); waited != 0) {
    PL_LOG(LOG2_DBG, "os_thread_wait_kill_exit ret=%d\n", waited);
  }
  // A probe ends by its time-outs. Cancelling it would leave the volume locked.
  os_thread_close(std::exchange(heartbeat_thread, nullptr), OS_WAIT_FOREVER, nullptr);
  pcond_exit(std::exchange(heartbeat_stop, nullptr));
  return 0;
}

bool heartbeat_volume_is_lost(vfs_handle* vol, uint64_t (*clock_ms)(), verr_info* why) {
  const auto hold = vfs_hold(vol);

  const uint64_t last_active = vfs_get_active_time(vol);
  if (clock_ms() - last_active > HEARTBEAT_IDLE_LIMIT_MS && vfs_has_statfs(vol)) {
    os_volume_info scratch{};
    if (vfs_statfs(vol, &scratch) < 0) {
      VERR_SET(why, vfs_get_errcode(vol), "it does not answer: %s", vfs_get_errstr(vol));
      return true;
    }
  }
  if (vfs_get_need_remount(vol) == 1) {
    PL_LOG(LOG2_DBG, "vfs_error_need_remount...\n");
    VERR_SET(why, VERR_NET_UNCONNECTED, "its connection is gone while files are open");
    return true;
  }
  return false;
}

bool heartbeat_found_loss(verr_info* why) {
  if (!volume_lost) return false;
  VERR_SET(why, loss.code, "the volume is lost: %s", verr_info_msg(&loss));
  return true;
}
