#include "zbue/fuse/mount_point.h"

#include <fuse/fuse.h>

#include <atomic>

#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"

namespace {

/// Counts only while `mnt_dir_in_use` is set.
char myfuse_mnt_dir[PL_MAX_PATH];
std::atomic<bool> mnt_dir_in_use;

}  // namespace

void myfuse_remove_mount_point() {
  PL_LOG(LOG2_DBG, "==>\n");
  if (!mnt_dir_in_use) return;

  // Forgotten only afterwards, so that a signal that ends the process in between still unmounts.
  PL_LOG(LOG2_DBG, "fuse_unmount mnt_dir=%s\n", myfuse_mnt_dir);
  fuse_unmount(myfuse_mnt_dir, nullptr);
  myfuse_forget_mount_point();
}

void myfuse_set_mount_point(const char* dir) {
  str_safecopy(myfuse_mnt_dir, sizeof myfuse_mnt_dir, dir);
  mnt_dir_in_use = true;
}

bool myfuse_has_mount_point() { return mnt_dir_in_use; }

void myfuse_forget_mount_point() { mnt_dir_in_use = false; }
