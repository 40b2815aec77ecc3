#include "libvfs/drivers/file/file_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libvfs/vfs.h"

bool file_mount::serves_kernel() const { return vfs_get_mnt_dir(vol) != nullptr; }

int file_mount::final_link_flag() const { return serves_kernel() ? AT_SYMLINK_NOFOLLOW : 0; }

pinned_entry file_mount::pin(const beneath_entry& at) const {
  pinned_entry entry{at.dir, at.name, follows_final_link()};
  if (entry.usable() && !follows_final_link() && entry.kind() == S_IFLNK) {
    entry.fd.reset();
    errno = ELOOP;
  }
  return entry;
}

int file_mount::descriptor_dir() const {
  if (const pid_t self = getpid(); descriptors_of != self) {
    descriptors.reset(open(std::string{DESCRIPTORS_DIR}.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    descriptors_of = descriptors ? self : 0;
  }
  return descriptors.get();
}

int file_mount::fail() const {
  VERR_SET_ERRNO(errp);
  // ERANGE has no code of its own, and is how a reader of attributes learns that its buffer is too small.
  if (errp->eno == ERANGE) errp->code = VERR_BUFFER_TOO_SMALL;
  return -1;
}
