// The local directory driver: its mount, its files and its directories.
#include "libvfs/drivers/file/file_driver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/dir.h"
#include "libpal/os/file_control.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/path.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libvfs/drivers/file/file_mount.h"

namespace {

constexpr int DEFAULT_READ_TIMEOUT_S = 15;
constexpr int DEFAULT_WRITE_TIMEOUT_S = 8;

struct dir_context {
  const file_mount* mount;
  os_dir_ptr dir;
};

const file_mount& mount_of(void* context) { return *static_cast<file_mount*>(context); }
/// What the transfers of an open file need.
struct open_file_ref {
  const file_mount* mount;
  os_file* file;
};

open_file_ref file_of(void* context) {
  const file_context& open = *static_cast<file_context*>(context);
  return {open.mount, open.file.get()};
}
const dir_context& dir_of(void* context) { return *static_cast<dir_context*>(context); }

int vfs_file_init() {
  PL_LOG(LOG2_VERB, "==>");
  return 0;
}

uint32_t timeout_ms(const char* url, const char* key, int default_s) {
  return static_cast<uint32_t>(url_get_query_int(url, key, default_s)) * 1000;
}

/// The directory that the URL names; empty, with the reason in `err`, when it names none.
std::string find_root(const char* url, verr_info* err) {
  const parsed_url parts{url};
  if (parts.valid && url_get_type(url) != URL_TYPE_FILE) {
    VERR_SET(err, VERR_BAD_ARGUMENT, "unsupported scheme [%s]", url_masked(parts.protocol).c_str());
    return {};
  }
  if (!vfs_url_is_local(parts, err)) return {};
  char path[PL_MAX_PATH];
  if (url_get_path(url, path) < 0) {
    VERR_SET_CODE(err, VERR_BAD_ARGUMENT);
    return {};
  }

  char root[PL_MAX_PATH];
  const int is_dir = *os_realpath(path_normalize(path), root) != '\0' ? os_is_dir(root) : -1;
  if (is_dir != 1) {
    const int eno = is_dir == 0 ? ENOTDIR : errno;
    VERR_SET(err, os_verr_get(eno), "cannot mount [%s]: %s", url_masked(path).c_str(), os_strerror(eno));
    return {};
  }
  std::string dir = root;
  if (!dir.ends_with('/')) dir += '/';
  return dir;
}

void* vfs_file_mount(const char* url, const net_cancel* /*cancel*/, verr_info* err, vfs_handle* vol) {
  const std::string root_dir = find_root(url, err);
  if (root_dir.empty()) return nullptr;
  unique_fd root{open(root_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (!root) {
    VERR_SET(err, os_verr_get(errno), "cannot mount [%s]: %s", url_masked(root_dir).c_str(), os_errno_str());
    return nullptr;
  }

  PL_LOG(LOG2_VERB, "root_dir=[%s]\n", root_dir.c_str());
  const resolve_way way = resolve_way_for(root.get());
  return os_new<file_mount>(file_mount{
      .root_dir = root_dir,
      .root = std::move(root),
      .way = way,
      .errp = err,
      .vol = vol,
      .read_timeout = timeout_ms(url, "read_timeout", DEFAULT_READ_TIMEOUT_S),
      .write_timeout = timeout_ms(url, "write_timeout", DEFAULT_WRITE_TIMEOUT_S),
  });
}

int vfs_file_umount(void* mount) {
  os_delete(static_cast<file_mount*>(mount));
  return 0;
}

int vfs_file_statfs(void* context, os_volume_info* out) {
  return vfs_file_ioctl(context, VFS_CMD_VOLUME_INFO, vfs_volume_info_record{"/", out});
}

int vfs_file_get_readonly(void* /*mount*/, int* out) {
  *out = 0;
  return 0;
}

/// Why the kernel is given no open file of an entry of this kind. It opens every other kind itself, and asks only for a
/// regular file, so one of them here has come behind the mount; opening it would wait for a FIFO's writer, with every
/// other request of the mount behind it, or run a device's own open.
int refusal_of(mode_t kind) {
  switch (kind) {
    case S_IFLNK: return ELOOP;
    case S_IFDIR: return EISDIR;
    default: return ENXIO;
  }
}

/// How often a create starts again when the name that it found taken is free once more.
constexpr int CREATE_ROUNDS = 8;

/// For the kernel: opens only a regular file. What stands at the name is pinned and looked at first, and only a regular
/// file is opened again, through the pin, with the caller's flags. A create makes a new file where it can.
os_file* open_regular(const file_mount& mount, const beneath_entry& at, pl_oflags flags, mode_t mode) {
  const bool creates = (flags & PL_O_CREAT) != 0;
  for (int round = 0; round < CREATE_ROUNDS; ++round) {
    if (creates) {
      os_file* const made = os_file_open_posix_at(at.dir, at.name, flags | PL_O_EXCL | PL_O_NOFOLLOW, mode);
      if (made != nullptr || errno != EEXIST || (flags & PL_O_EXCL) != 0) return made;
    }
    const pinned_entry entry{at.dir, at.name, false};
    if (!entry.usable()) {
      if (creates && errno == ENOENT) continue;  // Removed since the create found it.
      return nullptr;
    }
    switch (const mode_t kind = entry.kind()) {
      case S_IFREG: {
        const int descriptors = mount.descriptor_dir();
        if (descriptors < 0) return nullptr;
        return os_file_open_posix_at(descriptors, entry.number(), flags & ~(PL_O_CREAT | PL_O_EXCL | PL_O_NOFOLLOW),
                                     mode);
      }
      case 0: return nullptr;
      default: errno = refusal_of(kind); return nullptr;
    }
  }
  return nullptr;  // A name that keeps being taken and freed again is missing, as the last look found it.
}

/// Makes a file context of the file at a path, opened with the host's form of `flags`.
file_context* open_file(const file_mount& mount, const char* path, pl_oflags flags, mode_t mode) {
  // Direct I/O is never passed on: the buffers between the user and the file do not keep the alignment that it needs.
  flags &= ~PL_O_DIRECT;
  const beneath_entry at = mount.entry(path);
  os_file_ptr file;
  if (at.usable()) {
    file.reset(mount.serves_kernel() ? open_regular(mount, at, flags, mode)
                                     : os_file_open_posix_at(at.dir, at.name, flags, mode));
  }
  std::string kept = file ? path : "";
  file_context* const context =
      file ? os_new<file_context>(file_context{&mount, std::move(file), std::move(kept), false}) : nullptr;
  if (context == nullptr) mount.fail();
  return context;
}

void* vfs_file_open(void* context, const char* path, os_file_flags flags) {
  const file_mount& mount = mount_of(context);
  file_context* const open = open_file(mount, path, os_pflag_2_local(flags), OS_NEW_FILE_MODE);
  if (open != nullptr) {
    os_file_set_read_timeout(open->file.get(), mount.read_timeout);
    os_file_set_write_timeout(open->file.get(), mount.write_timeout);
  }
  return open;
}

void* vfs_file_wopen(void* context, const char* path, const vfs_wopen_args& args) {
  const file_mount& mount = mount_of(context);
  const pl_oflags exclusive = args.disposition == OS_CREATE_NEW ? PL_O_EXCL : 0;
  const pl_oflags flags = os_pflag_2_local(os_cflag2pf(args.access, args.disposition)) | exclusive;
  file_context* const open = open_file(mount, path, flags, OS_NEW_FILE_MODE);
  if (open != nullptr) os_file_set_read_timeout(open->file.get(), mount.read_timeout);
  return open;
}

void* vfs_file_open2(void* context, const char* path, pl_oflags flags, uint32_t mode) {
  return open_file(mount_of(context), path, flags, mode);
}

int vfs_file_close(void* context) {
  const os_object<file_context> open{static_cast<file_context*>(context)};
  const bool closed = os_file_close(open->file.release());
  // Removing the file is the last wish of its user; a failure to close does not cancel it.
  const bool removed = !open->remove_on_close || vfs_file_remove(*open->mount, open->path.c_str()) == 0;
  return open->mount->status(closed && removed);
}

ssize_t vfs_file_read(void* context, void* data, size_t size, int64_t offset) {
  const auto& [mount, file] = file_of(context);
  return mount->checked(offset == VFS_CURRENT_OFFSET ? os_file_read(file, data, size)
                                                     : os_file_pread(file, data, size, offset));
}

ssize_t vfs_file_write(void* context, const void* data, size_t size, int64_t offset) {
  const auto& [mount, file] = file_of(context);
  return mount->checked(offset == VFS_CURRENT_OFFSET ? os_file_write(file, data, size)
                                                     : os_file_pwrit(file, data, size, offset));
}

/// A network file system reports a failed write only to close(), and does so for a duplicate as well.
int vfs_file_finish(void* context) {
  const auto& [mount, file] = file_of(context);
  const int duplicate = fcntl(os_file_fd(file), F_DUPFD_CLOEXEC, 0);
  return mount->status(duplicate < 0 ? os_file_fsync(file) : close(duplicate) == 0);
}

int vfs_file_fsync(void* context) {
  const auto& [mount, file] = file_of(context);
  return mount->status(os_file_fsync(file));
}

int64_t vfs_file_lseek(void* context, int64_t offset, int whence) {
  const auto& [mount, file] = file_of(context);
  return mount->checked(os_file_seek(file, offset, whence));
}

int vfs_file_fstat(void* context, os_file_stat* out) {
  const auto& [mount, file] = file_of(context);
  return mount->status(os_file_fstat(file, out));
}

int vfs_file_ftruncate(void* context, int64_t length) {
  const auto& [mount, file] = file_of(context);
  return mount->status(os_file_ftruncate(file, length));
}

int vfs_file_futime(void* context, const os_file_times* times) {
  const auto& [mount, file] = file_of(context);
  return mount->status(os_file_futimens(file, times));
}

int vfs_file_flock(void* context, uint32_t kind, uint64_t offset, uint64_t length) {
  // The system says "to the end" with 0; it would read all ones as a range before the offset.
  const auto& [mount, file] = file_of(context);
  return mount->status(os_file_lock(file, kind, offset, length == UINT64_MAX ? 0 : length));
}

void* vfs_file_opendir(void* context, const char* path, const char* pattern) {
  // Of a listing, the kernel takes only names, kinds and inode numbers.
  const file_mount& mount = mount_of(context);
  const uint32_t flags = OS_DIR_VERBATIM | (mount.serves_kernel() ? OS_DIR_KINDS_ONLY : OS_DIRENT_LINK_RAW);
  const beneath_entry at = mount.entry(path);
  const int no_follow = mount.follows_final_link() ? 0 : O_NOFOLLOW;
  const int fd = at.usable() ? open_dir_at(at.dir, at.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow) : -1;
  os_dir_ptr dir{fd >= 0 ? os_dir_open_fd(fd, path, pattern, flags) : nullptr};
  dir_context* const listing = dir ? os_new<dir_context>(dir_context{&mount, std::move(dir)}) : nullptr;
  if (listing == nullptr) mount.fail();
  return listing;
}

os_dirent* vfs_file_readdir(void* context) {
  const auto& [mount, dir] = dir_of(context);
  os_dirent* const entry = os_dir_read(dir.get());
  if (entry == nullptr && errno != 0) mount->fail();
  return entry;
}

int vfs_file_seekdir(void* context, int64_t position) {
  const auto& [mount, dir] = dir_of(context);
  return mount->checked(os_dir_seek(dir.get(), position));
}

int64_t vfs_file_telldir(void* context) { return os_dir_tell(dir_of(context).dir.get()); }

int vfs_file_closedir(void* context) {
  os_delete(static_cast<dir_context*>(context));
  return 0;
}

}  // namespace

constexpr vfs_drv vfs_file_driver{
    .type = VFS_DRV_FILE,
    .name = "file",
    .init = vfs_file_init,
    .probe = [](const char* /*url*/) { return 0; },
    .mount = vfs_file_mount,
    .umount = vfs_file_umount,
    .statfs = vfs_file_statfs,
    .get_readonly = vfs_file_get_readonly,
    .open = vfs_file_open,
    .wopen = vfs_file_wopen,
    .open2 = vfs_file_open2,
    .close = vfs_file_close,
    .read = vfs_file_read,
    .write = vfs_file_write,
    .finish = vfs_file_finish,
    .fsync = vfs_file_fsync,
    .lseek = vfs_file_lseek,
    .fstat = vfs_file_fstat,
    .ftruncate = vfs_file_ftruncate,
    .futime = vfs_file_futime,
    .flock = vfs_file_flock,
    .opendir = vfs_file_opendir,
    .readdir = vfs_file_readdir,
    .seekdir = vfs_file_seekdir,
    .telldir = vfs_file_telldir,
    .closedir = vfs_file_closedir,
    .ioctl = vfs_file_ioctl,
    .reads_ahead = true,
};
