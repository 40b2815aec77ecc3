#include "libvfs/drivers/file/file_mount.h"

#include <fcntl.h>

#include "libvfs/vfs.h"

bool file_mount::serves_kernel() const { return vfs_get_mnt_dir(vol) != nullptr; }

int file_mount::final_link_flag() const { return serves_kernel() ? AT_SYMLINK_NOFOLLOW : 0; }

int file_mount::fail() const {
  VERR_SET_ERRNO(errp);
  // ERANGE has no code of its own, and is how a reader of attributes learns that its buffer is too small.
  if (errp->eno == ERANGE) errp->code = VERR_BUFFER_TOO_SMALL;
  return -1;
}
