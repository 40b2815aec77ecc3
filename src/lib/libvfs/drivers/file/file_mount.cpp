#include "libvfs/drivers/file/file_mount.h"

#include <sys/stat.h>

#include "libpal/os/path_ops.h"
#include "libpal/string/path.h"
#include "libvfs/vfs.h"

namespace {

/// The kernel may still know as a directory what has become a link behind the mount, and one that leads anywhere.
bool passes_a_link(const file_mount& mount, std::string path) {
  for (size_t end = path.rfind('/'); end >= mount.root_dir.size(); end = path.rfind('/')) {
    path.resize(end);
    if (mount.is_kernels_link(path.c_str())) return true;
  }
  return false;
}

}  // namespace

bool file_mount::serves_kernel() const { return vfs_get_mnt_dir(vol) != nullptr; }

bool file_mount::is_kernels_link(const char* path) const {
  os_file_stat status;
  return serves_kernel() && os_lstat(path, &status) == 0 && S_ISLNK(status.mode);
}

int file_mount::fail() const {
  VERR_SET_ERRNO(errp);
  // ERANGE has no code of its own, and is how a reader of attributes learns that its buffer is too small.
  if (errp->eno == ERANGE) errp->code = VERR_BUFFER_TOO_SMALL;
  return -1;
}

host_path::host_path(const file_mount& mount, const char* path)
    : usable(path_join_verbatim(text, sizeof text, mount.root_dir.c_str(), path)) {
  if (usable && passes_a_link(mount, text)) {
    usable = false;
    errno = ELOOP;
  }
}
