#include "zbue/fuse/mount_point.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/os/mount_table.h"
#include "libpal/os/panic.h"
#include "libpal/os/thread.h"
#include "libpal/string/bounded.h"

namespace {

/// Our mount as the table shows it. The kernel gives a mount's id and its device to the next mount once it has gone,
/// so these alone do not tell that it is still there.
struct mount_identity {
  uint64_t id;
  dev_t dev;
};

/// Whether a mount is to be taken away: from its noting to its removal, which one thread at a time carries out.
enum class mount_state { none, in_use, removing };

// All count only while `state` is in_use or removing, but for `below`, which counts from myfuse_note_mount_dir on.
char myfuse_mnt_dir[PL_MAX_PATH];
/// Each byte of the path may take four in the mount table.
char escaped_mnt_dir[OS_MOUNT_PATH_ESCAPED_SIZE];
bool mnt_dir_escaped = false;
/// What was on top of the directory before our mount was made; none when nothing was mounted there.
std::optional<mount_identity> below;
std::optional<mount_identity> identity;
/// The directory itself, held from its noting on (O_PATH), and the name that reaches it: the detach takes what is on
/// top of that directory, wherever the path may lead meanwhile. Closed only at the next noting, when nothing uses it.
int held_dir = -1;
char held_dir_name[sizeof "/proc/self/fd/" + std::numeric_limits<int>::digits10 + 1];
int connection_fd = -1;
std::atomic<mount_state> state{mount_state::none};
/// The thread that removes the mount.
std::atomic<pid_t> remover;

/// The mounts on the directory, in the table's order; none when the table cannot be read.
std::vector<os_mount_entry> mounts_at_dir() {
  std::vector<os_mount_entry> at_dir;
  const auto keep = [](const os_mount_entry& entry, void* user) {
    if (entry.at_path) static_cast<std::vector<os_mount_entry>*>(user)->push_back(entry);
  };
  if (!mnt_dir_escaped || !os_mount_table_scan(escaped_mnt_dir, keep, &at_dir)) at_dir.clear();
  return at_dir;
}

bool mounted_on_one_of(const os_mount_entry& entry, const std::vector<os_mount_entry>& mounts) {
  return std::ranges::any_of(mounts, [&](const os_mount_entry& other) { return entry.parent == other.id; });
}

/// The mount on top of the directory, which covers all others there.
std::optional<mount_identity> topmost_at_dir() {
  const std::vector<os_mount_entry> at_dir = mounts_at_dir();
  const auto covered = [&](const os_mount_entry& entry) {
    return std::ranges::any_of(at_dir, [&](const os_mount_entry& other) { return other.parent == entry.id; });
  };
  const auto top = std::ranges::find_if_not(at_dir, covered);
  if (top == at_dir.end()) return std::nullopt;
  return mount_identity{.id = top->id, .dev = top->dev};
}

/// Our mount is the FUSE mount made on what was on top before, or on the directory itself when nothing was there.
/// Someone may already have mounted over it, so it need not be on top.
std::optional<mount_identity> ours_at_dir() {
  const std::vector<os_mount_entry> at_dir = mounts_at_dir();
  const auto made_by_us = [&](const os_mount_entry& entry) {
    const bool on_what_was_below = below ? entry.parent == below->id : !mounted_on_one_of(entry, at_dir);
    return on_what_was_below && myfuse_is_fuse_type(entry.type);
  };
  const auto ours = std::ranges::find_if(at_dir, made_by_us);
  if (ours == at_dir.end() || std::ranges::count_if(at_dir, made_by_us) != 1) return std::nullopt;
  return mount_identity{.id = ours->id, .dev = ours->dev};
}

/// Whether the table shows our mount on top of the directory; true when the table cannot be read.
bool table_shows_ours_on_top() {
  struct finding {
    bool ours = false;
    bool covered = false;
  } found;
  const auto look = [](const os_mount_entry& entry, void* user) {
    auto& seen = *static_cast<finding*>(user);
    if (!entry.at_path) return;
    if (entry.id == identity->id && entry.dev == identity->dev) seen.ours = true;
    if (entry.parent == identity->id) seen.covered = true;
  };
  if (!os_mount_table_scan(escaped_mnt_dir, look, &found)) return true;
  return found.ours && !found.covered;
}

/// The connection ends when the kernel lets the mount go, or when it is aborted.
bool connection_is_up() {
  pollfd wait{.fd = connection_fd, .events = 0, .revents = 0};
  return poll(&wait, 1, 0) == 0;
}

/// Only a mount whose connection was aborted answers so, and ours is one once its own connection is down.
bool dead_mount_at_dir() {
  struct stat status {};
  return stat(myfuse_mnt_dir, &status) < 0 && errno == ENOTCONN;
}

bool ours_is_on_top() {
  if (identity && !table_shows_ours_on_top()) return false;
  return connection_is_up() || dead_mount_at_dir();
}

/// Another thread is removing the mount, and may be about to end the process: wait for it. It takes no lock meanwhile.
void wait_for_removal() {
  constexpr timespec PAUSE{.tv_sec = 0, .tv_nsec = 100000};
  while (state == mount_state::removing && remover != os_gettid()) nanosleep(&PAUSE, nullptr);
}

/// Answers the errno of the detach, 0 when it went, or -1 when the mount is no longer ours to take.
int detach_ours() {
  if (!ours_is_on_top()) return -1;
  // Not UMOUNT_NOFOLLOW: the name is a link, to the very directory that the mount was made on.
  return umount2(held_dir_name, MNT_DETACH) == 0 ? 0 : errno;
}

}  // namespace

bool myfuse_is_fuse_type(std::string_view type) {
  return type == "fuse" || type == "fuseblk" || type.starts_with("fuse.");
}

void myfuse_remove_mount_point() {
  PL_LOG(LOG2_DBG, "==>\n");
  const errno_guard keep;
  int result = -1;
  {
    // Nothing here logs or waits for a lock: a thread may wait for this one inside a signal handler, holding any lock.
    // A stop signal to this thread, which would wait for itself, waits instead.
    const os_stop_signals_held held;
    mount_state expected = mount_state::in_use;
    if (!state.compare_exchange_strong(expected, mount_state::removing)) return wait_for_removal();
    remover = os_gettid();
    result = detach_ours();
    remover = 0;
    state = mount_state::none;
  }
  if (result < 0) return;
  PL_LOG(LOG2_DBG, "fuse_unmount mnt_dir=%s\n", myfuse_mnt_dir);
  if (result > 0) {
    errno = result;
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "umount2 [%s] error: ", myfuse_mnt_dir);
  }
}

bool myfuse_note_mount_dir(const char* dir, const char* reach) {
  if (held_dir >= 0) close(std::exchange(held_dir, -1));
  held_dir = open(reach, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held_dir < 0) return false;
  std::snprintf(held_dir_name, sizeof held_dir_name, "/proc/self/fd/%d", held_dir);
  // Whatever ends the process from the mount on takes it away first.
  os_panic_add_first_aid(myfuse_remove_mount_point);
  str_safecopy(myfuse_mnt_dir, sizeof myfuse_mnt_dir, dir);
  mnt_dir_escaped = os_mount_path_escape(dir, escaped_mnt_dir, sizeof escaped_mnt_dir);
  below = topmost_at_dir();
  return true;
}

bool myfuse_set_mount_point(int fuse_fd) {
  identity = ours_at_dir();
  if (!identity) return false;
  connection_fd = fuse_fd;
  state = mount_state::in_use;
  return true;
}
